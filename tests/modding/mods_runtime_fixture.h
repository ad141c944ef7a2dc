// Package folders, ROM files and a fresh runtime for the mods runtime tests.
#pragma once
#include <string>

#include "modding/mod_provider.h"
#include "modding/mods_runtime.h"
#include "tests/support/temp_dir.h"

extern const char kModsTestGame[];
extern const char kModsTestTarget[];  // 64 hex digits

// A manifest of one package: the top-level keys, a target (the test game
// unless another is given) and the tables.
std::string mods_test_manifest(const std::string& id, const std::string& version, const std::string& tables,
                               const std::string& game = kModsTestGame);
// Writes root/packages/<id>/<version>/manifest.toml.
void mods_test_put_package(const std::string& root, const std::string& id, const std::string& version,
                           const std::string& tables, const std::string& game = kModsTestGame);

// A mods root inside a fresh folder, initialised for the test game.
struct ModsRuntimeFixture {
    TempDir dir;
    std::string root = dir.file("mods");
    std::string init_error;
    // Runs mods_initialize; true when it succeeded.
    bool start(const std::string& target = kModsTestTarget);
    ModRuntime& runtime() const;
    const ModProvider& provider() const;
    const ModPackage& package(const std::string& id) const;
    const ModFeature& feature(const std::string& package_id, const std::string& feature_id) const;
    std::string state_file() const { return root + "/state.toml"; }
};
