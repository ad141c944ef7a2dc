// The demo ROM as a mod package's target names it, and the manifest of a
// package made for it: what the mods tests and the refusal tests install.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/common/hashes.h"
#include "tests/host/program_runner.h"

struct DemoIdentity {
    std::string game_id;
    std::string sha256;
};

inline DemoIdentity demo_identity() {
    std::string rom = read_all(TESSERA_DEMO_ROM);
    uint8_t digest[32];
    char hex[65];
    sha256_digest(rom.data(), rom.size(), digest);
    hex_lower(digest, 32, hex);
    char game[32];
    snprintf(game, sizeof game, "tessera-%08X", crc32_compute(rom.data(), rom.size()));
    return DemoIdentity{game, hex};
}

// Version 1.0.0 of the package, named by its id, with the tables after its
// target (game: another game id than the demo's).
inline std::string demo_manifest(const DemoIdentity& id, const std::string& package, const std::string& tables,
                                 const std::string& game = "") {
    return "format_version = 1\nid = \"" + package + "\"\nversion = \"1.0.0\"\nname = \"" + package +
           "\"\n[[target]]\ngame_id = \"" + (game.empty() ? id.game_id : game) + "\"\nrom_sha256 = \"" + id.sha256 +
           "\"\n" + tables;
}
