// The mods runtime end to end: a package archive made with python's
// zipfile, a plan made through the provider table by a plain-C driver, and
// the real program that commits that plan before it builds the machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "tests/host/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kLimitSeconds = 60;

struct DemoIdentity {
    std::string game_id;
    std::string sha256;
};

DemoIdentity demo_identity() {
    std::string rom = read_all(TESSERA_DEMO_ROM);
    uint8_t digest[32];
    char hex[65];
    sha256_digest(rom.data(), rom.size(), digest);
    hex_lower(digest, 32, hex);
    char game[32];
    snprintf(game, sizeof game, "tessera-%08X", crc32_compute(rom.data(), rom.size()));
    return DemoIdentity{game, hex};
}

std::string python_missing() {
    std::string out;
    if (os_run_capture({"python3", "-c", "import tomllib, zipfile, json"}, &out) != 0)
        return "python3 with tomllib and zipfile is not available";
    return "";
}

std::string manifest(const DemoIdentity& id, const std::string& package, const std::string& tables,
                     const std::string& game = "") {
    return "format_version = 1\nid = \"" + package + "\"\nversion = \"1.0.0\"\nname = \"" + package +
           "\"\n[[target]]\ngame_id = \"" + (game.empty() ? id.game_id : game) + "\"\nrom_sha256 = \"" + id.sha256 +
           "\"\n" + tables;
}

const char kSoundtrack[] =
    "[[feature]]\nid = \"soundtrack\"\nname = \"Soundtrack\"\n"
    "[[option]]\nfeature = \"soundtrack\"\nid = \"mix\"\nlabel = \"Mix\"\ntype = \"choice\"\ndefault = \"original\"\n"
    "[[option.choice]]\nvalue = \"original\"\nlabel = \"Original\"\n"
    "[[option.choice]]\nvalue = \"remaster \\\"2026\\\"\"\nlabel = \"Remaster\"\n"
    "[[resource]]\nfeature = \"soundtrack\"\nid = \"pack\"\nlabel = \"MSU-1 pack\"\nformat = \"folder\"\n"
    "identity = \"snes.msu1.pack\"\n";

// Runs the plain-C driver over the program's mods folder; its output.
std::string drive(const TempDir& dir, const DemoIdentity& id, std::vector<std::string> commands) {
    std::vector<std::string> argv = {TESSERA_MODS_DRIVER, dir.file("mods/preloaded"), id.game_id, id.sha256};
    argv.insert(argv.end(), commands.begin(), commands.end());
    std::string out;
    int code = os_run_capture(argv, &out);
    EXPECT_EQ(code, 0) << out;
    return out;
}

// The program run for a few frames in dir; its exit code and output.
int run_demo(const TempDir& dir, std::string* out) {
    return run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=20", "TESSERA_MSU1"}), out,
                       kLimitSeconds);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ModsProgram, APlanMadeThroughTheProviderReachesTheProgramAndItsMsu1Unit) {
    std::string missing = python_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    TempDir dir;
    write_all(dir.file("config.ini"), "");
    DemoIdentity id = demo_identity();
    ASSERT_TRUE(os_make_directories(dir.file("src").c_str()));
    write_all(dir.file("src/manifest.toml"), manifest(id, "lumen.music", kSoundtrack));
    std::string out;
    ASSERT_EQ(os_run_capture({"python3", "-c",
                              "import sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                              "    z.write(sys.argv[1], 'manifest.toml')\n",
                              dir.file("src/manifest.toml"), dir.file("lumen-music.snesmod")},
                             &out),
              0)
        << out;
    std::string pack = dir.file("pack");
    ASSERT_TRUE(os_make_directories(pack.c_str()));
    write_all(pack + "/lumen.msu", "pack data");
    for (const char* track : {"lumen-1.pcm", "lumen-2.pcm"}) write_all(pack + "/" + track, std::string("MSU1\0\0\0\0", 8));

    EXPECT_EQ(drive(dir, id,
                    {"install", dir.file("lumen-music.snesmod"), "enable", "lumen.music", "soundtrack", "1", "option",
                     "lumen.music", "soundtrack", "mix", "remaster \"2026\"", "path", "lumen.music", "soundtrack",
                     "pack", pack, "commit", TESSERA_DEMO_ROM}),
              "layout 1\ninstall 1\nenable 1\noption 1\npath 1\ncommit 1\n");

    std::string state_file = dir.file("mods/preloaded/state.toml");
    ASSERT_EQ(os_run_capture({"python3", "-c",
                              "import sys, tomllib\n"
                              "d = tomllib.load(open(sys.argv[1], 'rb'))\n"
                              "f = [x for x in d['feature'] if x['package_id'] == 'lumen.music'][0]\n"
                              "p = [x for x in d['package'] if x['id'] == 'lumen.music'][0]\n"
                              "print(p['version'], f['id'], f['enabled'], f['values']['mix'], d['resource'][0]['path'])\n",
                              state_file},
                             &out),
              0)
        << out;
    EXPECT_EQ(out, "1.0.0 soundtrack True remaster \"2026\" " + pack + "\n");

    std::string committed = read_all(state_file);
    ASSERT_EQ(run_demo(dir, &out), 0) << out;
    EXPECT_TRUE(has(out, "mods: plan accepted: lumen.music/soundtrack")) << out;
    EXPECT_TRUE(has(out, "mods: MSU-1 pack " + pack)) << out;
    EXPECT_TRUE(has(out, "[MSU-1] pack base auto-detected: " + pack + "/lumen (2 tracks)")) << out;
    EXPECT_EQ(read_all(state_file), committed);

    // The package was made for the demo's dump: another ROM may not run it.
    std::string patched = read_all(TESSERA_DEMO_ROM);
    patched.back() ^= 0x55;
    write_all(dir.file("patched.sfc"), patched);
    EXPECT_EQ(run_program(dir, {"--config", dir.file("config.ini"), "--no-launcher", dir.file("patched.sfc")},
                          with(kDummyDrivers, {"TESSERA_RUN_FRAMES=20"}), &out, kLimitSeconds),
              1)
        << out;
    EXPECT_TRUE(has(out, "mods: plan rejected: The selected ROM does not match this mod catalog target.\n")) << out;
    EXPECT_EQ(read_all(state_file), committed);

    EXPECT_EQ(drive(dir, id, {"enable", "lumen.music", "soundtrack", "0", "commit", "-"}),
              "layout 1\nenable 1\ncommit 1\n");
    ASSERT_EQ(run_demo(dir, &out), 0) << out;
    EXPECT_TRUE(has(out, "mods: plan accepted: no feature enabled")) << out;
    EXPECT_FALSE(has(out, "[MSU-1]")) << out;
}

TEST(ModsProgram, ARefusedPlanStopsTheStartAndKeepsTheStateFile) {
    TempDir dir;
    write_all(dir.file("config.ini"), "");
    DemoIdentity id = demo_identity();
    EXPECT_EQ(drive(dir, id, {"commit", "-"}), "layout 1\ncommit 1\n");
    std::string state_file = dir.file("mods/preloaded/state.toml");
    std::string accepted = read_all(state_file);
    ASSERT_FALSE(accepted.empty());

    const std::string claim =
        "[[feature]]\nid = \"x\"\nname = \"X\"\ndefault_enabled = true\n[[plugin]]\nfeature = \"x\"\nid = \"shared.plugin\"\n";
    struct Package {
        const char* id;
        std::string text;
    };
    const Package packages[] = {
        {"a.claim", manifest(id, "a.claim", claim)},
        {"b.claim", manifest(id, "b.claim", claim)},
        {"c.other", manifest(id, "c.other", "[[feature]]\nid = \"x\"\nname = \"X\"\ndefault_enabled = true\n",
                             "another-game")},
    };
    for (const Package& p : packages) {
        std::string folder = dir.file("mods/preloaded/packages/") + p.id + "/1.0.0";
        ASSERT_TRUE(os_make_directories(folder.c_str()));
        write_all(folder + "/manifest.toml", p.text);
    }
    EXPECT_EQ(drive(dir, id, {"commit", "-", "findings"}),
              "layout 1\ncommit 0: Resolve the highlighted mod conflicts before Play.\n"
              "finding a.claim/x plugin:shared.plugin The executable does not provide this trusted plugin.\n"
              "finding b.claim/x plugin:shared.plugin The executable does not provide this trusted plugin.\n"
              "finding c.other/x target:" + id.game_id + " This feature does not support the selected stock ROM.\n");
    std::string out;
    EXPECT_EQ(run_demo(dir, &out), 1) << out;
    EXPECT_TRUE(has(out, "mods: plan rejected: Resolve the highlighted mod conflicts before Play.\n")) << out;
    EXPECT_EQ(read_all(state_file), accepted);
}

}  // namespace
