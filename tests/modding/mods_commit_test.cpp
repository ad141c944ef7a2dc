// Initialise and commit through the entry points: target identity, ROM
// identity, the plan check, the MSU-1 pack and the package variants.
#include "modding/mods_commit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "modding/mods_entry.h"
#include "modding/mods_hooks.h"
#include "runtime/audio/msu1.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "runtime/common/runtime_options.h"
#include "runtime/exec/variant_registry.h"
#include "tests/modding/mods_runtime_fixture.h"
#include "tests/modding/mods_test_files.h"

namespace {

// Gives unset its own text, so a test can tell a removed variable from an empty one and no
// std::string is built from a null pointer.
std::string msu1_variable() {
    const char* value = getenv("TESSERA_MSU1");
    return value ? value : "(unset)";
}

// The 32 digest bytes become 64 hex digits. The buffer has one place more for the terminator,
// which the conversion to std::string on return relies on.
std::string sha256_hex(const std::string& bytes) {
    uint8_t digest[32];
    char hex[65];
    sha256_digest(bytes.data(), bytes.size(), digest);
    hex_lower(digest, 32, hex);
    return hex;
}

// An MSU-1 pack folder with two tracks and a data file.
std::string make_pack(const TempDir& dir, const char* name) {
    // The returned path is what the tests choose as the resource and, once a commit is accepted,
    // compare with TESSERA_MSU1. The data file's text begins with D, which the test of the MSU-1
    // unit reads back as the first data byte.
    std::string folder = dir.file(name);
    EXPECT_TRUE(os_make_directories(folder.c_str()));
    mods_test_write(folder + "/theme.msu", "DATA-OF-" + std::string(name));
    // The track header holds zero bytes, so its length of 8 is given explicitly. Without it the
    // string would end after the four letters.
    for (int track = 1; track <= 2; track++)
        mods_test_write(folder + "/theme-" + std::to_string(track) + ".pcm", std::string("MSU1\0\0\0\0", 8) + "pcm");
    return folder;
}

// Builds the manifest text for one feature with one folder resource. The id is spliced in twice
// because the resource names the feature it belongs to. With required left at true and no path
// chosen, an enabled feature blocks the plan, while with false the commit goes on without the
// pack.
std::string msu_feature(const char* feature, bool on, bool required = true) {
    return std::string("[[feature]]\nid = \"") + feature + "\"\nname = \"Feature\"\ndefault_enabled = " +
           (on ? "true" : "false") + "\n[[resource]]\nfeature = \"" + feature + "\"\nid = \"pack\"\nlabel = \"Pack\"\n" +
           "format = \"folder\"\nidentity = \"snes.msu1.pack\"\nrequired = " + (required ? "true" : "false") + "\n";
}

TEST(ModsInitialise, TheTargetIdentityMustBeAGameAndALowerCaseDigest) {
    struct Row {
        const char* game;
        const char* target;
    };
    // Keeps the full 64 characters and spoils only the case of the last two, so the row fails for
    // its upper-case digits and not for its length.
    const std::string upper = std::string(kModsTestTarget, 62) + "FF";
    // One character short of the 64 that a digest needs.
    const std::string short_target(kModsTestTarget, 63);
    const Row rows[] = {
        {"demo", nullptr}, {"demo", ""}, {"demo", upper.c_str()}, {"demo", short_target.c_str()},
        {nullptr, kModsTestTarget}, {"", kModsTestTarget},
    };
    TempDir dir;
    // Each refused start has to leave its error behind and hand out no provider. The loop runs
    // before the valid start, so no earlier success can have left a provider there.
    for (const Row& row : rows) {
        EXPECT_EQ(snes_mod_runtime_initialize_c(dir.file("mods").c_str(), row.game, row.target), 0);
        EXPECT_STREQ(snes_mod_runtime_last_error_c(), "invalid SNES mod target identity");
        EXPECT_EQ(snes_mod_runtime_launcher_provider_c(), nullptr);
    }
    // The same folder and game with a good digest succeed. The error text must be empty again, so
    // a success clears what the last refused row left.
    EXPECT_EQ(snes_mod_runtime_initialize_c(dir.file("mods").c_str(), "demo", kModsTestTarget), 1);
    EXPECT_NE(snes_mod_runtime_launcher_provider_c(), nullptr);
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "");
}

TEST(ModsInitialise, ANullRootIsTheModsFolderOfTheWorkingFolder) {
    TempDir dir;
    // With a null buffer getcwd allocates the result itself, which is why it is released with free
    // below.
    char* cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    // The result is only stored here and checked after the old working folder is restored. The
    // working folder belongs to the whole process, so a check that left the test early would move
    // the tests after it too.
    int32_t ok = snes_mod_runtime_initialize_c(nullptr, "demo", kModsTestTarget);
    EXPECT_EQ(chdir(cwd), 0);
    free(cwd);
    EXPECT_EQ(ok, 1);
    EXPECT_TRUE(os_is_directory(dir.file("mods/packages").c_str()));
}

TEST(ModsInitialise, AStateFileThatCannotBeReadStopsTheStart) {
    ModsRuntimeFixture f;
    // Creating a folder below the state file's path turns that path itself into a folder. It then
    // exists but cannot be read as a regular file, which must stop the start instead of counting
    // as a missing state.
    ASSERT_TRUE(os_make_directories((f.state_file() + "/inside").c_str()));
    EXPECT_FALSE(f.start());
    // Finding the text at position 0 makes this a prefix check. What follows the last colon is not
    // compared, but is printed if the check fails.
    EXPECT_EQ(f.init_error.rfind("cannot read mod state: not a regular file: ", 0), 0u) << f.init_error;
}

TEST(ModsCommit, BeforeAnyInitialiseEveryCommitIsAcceptedAndWritesNothing) {
    ModsRuntimeFixture f;
    // Puts the shared runtime back to its state before any initialise. The commit must then accept
    // even a ROM path that does not exist, and the check on the root shows that no folder was
    // created for a state file.
    mods_runtime().reset();
    EXPECT_EQ(snes_mod_runtime_commit_c("/no/such/rom.sfc"), 1);
    EXPECT_FALSE(os_file_exists(f.root.c_str()));
}

TEST(ModsCommit, APlanThatAppliesAPackageNeedsTheCataloguesTargetRom) {
    ModsRuntimeFixture f;
    std::string rom = f.dir.file("game.sfc");
    // The file is 512 bytes of h followed by 32768 bytes of r, but the target digest covers only
    // the r part. The row that accepts this file therefore also proves that a leading 512-byte
    // header is left out of the ROM's identity.
    mods_test_write(rom, std::string(512, 'h') + std::string(32768, 'r'));
    std::string target = sha256_hex(std::string(32768, 'r'));
    std::string manifest =
        mods_test_manifest("a.pack", "1.0", "[[feature]]\nid = \"x\"\nname = \"X\"\ndefault_enabled = true\n");
    // Swaps the fixture's standard digest for that of the test ROM. Both are 64 characters long,
    // and the manifest has to contain the standard one for find to give a valid position.
    manifest.replace(manifest.find(kModsTestTarget), 64, target);
    // The package is written by hand because its manifest carries a target digest of its own. The
    // folders have to exist before the file is written and the runtime is started.
    ASSERT_TRUE(os_make_directories((f.root + "/packages/a.pack/1.0").c_str()));
    mods_test_write(f.root + "/packages/a.pack/1.0/manifest.toml", manifest);
    ASSERT_TRUE(f.start(target)) << f.init_error;
    struct Row {
        std::string path;
        int32_t accepted;
        std::string error;
    };
    std::string other = f.dir.file("other.sfc");
    mods_test_write(other, std::string(32768, 'x'));
    // The order matters: the accepted ROM comes after two refusals, so its empty error shows that
    // a successful commit clears the old message. An empty path is accepted as well, since it
    // gives no ROM to compare.
    const Row rows[] = {
        {f.dir.file("missing.sfc"), 0, "cannot open " + f.dir.file("missing.sfc")},
        {other, 0, "The selected ROM does not match this mod catalog target."},
        {rom, 1, ""},
        {"", 1, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(snes_mod_runtime_commit_c(row.path.c_str()), row.accepted) << row.path;
        EXPECT_EQ(snes_mod_runtime_last_error_c(), row.error) << row.path;
    }
    EXPECT_EQ(snes_mod_runtime_commit_c(nullptr), 1);
    // Without a package's feature on, any ROM the host runs may run.
    ASSERT_EQ(f.provider().provider_feature_enable(nullptr, "a.pack", "x", 0), 1);
    // The same file that was refused above now passes, as does a missing one. With the only
    // feature off the plan applies no package, so the ROM is not held against the catalogue's
    // target.
    EXPECT_EQ(snes_mod_runtime_commit_c(other.c_str()), 1) << snes_mod_runtime_last_error_c();
    EXPECT_EQ(snes_mod_runtime_commit_c(f.dir.file("missing.sfc").c_str()), 1);
}

TEST(ModsCommit, ARefusedPlanLeavesTheStateFileAsItWas) {
    ModsRuntimeFixture f;
    // The feature starts switched off, so its required pack without a path blocks nothing yet. The
    // first commit can then succeed and write the state file that serves as the reference.
    mods_test_put_package(f.root, "a.pack", "1.0", msu_feature("music", false));
    ASSERT_TRUE(f.start()) << f.init_error;
    ASSERT_EQ(snes_mod_runtime_commit_c(nullptr), 1);
    std::string before = mods_test_read(f.state_file());
    const ModProvider& p = f.provider();
    // Switching the feature on turns the missing pack into a blocking finding. The change exists
    // only in memory, and the refused commit must not carry it into the file.
    ASSERT_EQ(p.provider_feature_enable(nullptr, "a.pack", "music", 1), 1);
    EXPECT_EQ(p.provider_commit(nullptr, nullptr), 0);
    EXPECT_STREQ(p.provider_error(nullptr), "Resolve the highlighted mod conflicts before Play.");
    EXPECT_EQ(mods_test_read(f.state_file()), before);
    // The findings stay current, so the launcher shows what blocks.
    EXPECT_EQ(p.provider_diagnostic_count(nullptr, "a.pack", "music"), 1);
}

TEST(ModsCommit, TheFirstReadyPackOfAnEnabledFeatureBecomesTheMsu1Pack) {
    struct Row {
        const char* name;
        bool a_on, b_on;
        bool a_path, b_path;
        std::string expected;  // "a", "b" or "(unset)"
    };
    const Row rows[] = {
        {"both on: the first package", true, true, true, true, "a"},
        {"only the second on", false, true, true, true, "b"},
        {"both off: cleared", false, false, true, true, "(unset)"},
    };
    // Every row gets a fixture of its own with both packs in place and both paths chosen. Only the
    // two feature switches differ, so they alone decide which pack wins.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModsRuntimeFixture f;
        std::string pack_a = make_pack(f.dir, "a"), pack_b = make_pack(f.dir, "b");
        mods_test_put_package(f.root, "a.pack", "1.0", msu_feature("music", row.a_on));
        mods_test_put_package(f.root, "b.pack", "1.0", msu_feature("music", row.b_on));
        ASSERT_TRUE(f.start()) << f.init_error;
        const ModProvider& p = f.provider();
        ASSERT_EQ(p.provider_feature_resource_set_path(nullptr, "a.pack", "music", "pack", pack_a.c_str()), 1);
        ASSERT_EQ(p.provider_feature_resource_set_path(nullptr, "b.pack", "music", "pack", pack_b.c_str()), 1);
        // A stale value is planted before the commit. In the row with both features off, only a
        // commit that actively removes the variable can produce the expected result.
        setenv("TESSERA_MSU1", "left over", 1);
        ASSERT_EQ(snes_mod_runtime_commit_c(nullptr), 1) << snes_mod_runtime_last_error_c();
        // The rows name the winner by letter because the real folder paths are known only once the
        // fixture exists. Other text, here the marker for an unset variable, is compared as it
        // stands.
        std::string expected = row.expected == "a" ? pack_a : row.expected == "b" ? pack_b : row.expected;
        EXPECT_EQ(msu1_variable(), expected);
    }
    unsetenv("TESSERA_MSU1");
}

// The plan check passes optional resources by, and so does the commit: the
// game runs without the pack and says so.
TEST(ModsCommit, AnOptionalPackThatIsNotThereIsPassedByAndNamed) {
    struct Row {
        const char* name;
        std::string path;  // relative paths lie in the package folder
        std::string status;
    };
    const Row rows[] = {
        {"its folder went away", "/no/such/pack", "Folder not found"},
        {"a link inside the package leads out", "escape", "The path leads out of the package folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModsRuntimeFixture f;
        mods_test_put_package(f.root, "a.pack", "1.0", msu_feature("music", true, false));
        // The link's target is a complete pack, so nothing about its content can be the reason for
        // turning it down. What counts is that a relative path ends outside the package folder
        // once the link is followed.
        std::string outside = make_pack(f.dir, "outside");
        ASSERT_EQ(symlink(outside.c_str(), (f.root + "/packages/a.pack/1.0/escape").c_str()), 0);
        ASSERT_TRUE(f.start()) << f.init_error;
        ASSERT_EQ(f.provider().provider_feature_resource_set_path(nullptr, "a.pack", "music", "pack", row.path.c_str()),
                  1);
        setenv("TESSERA_MSU1", "left over", 1);
        // The message goes to stderr, so the capture must surround the commit and nothing else. It
        // is collected before the later checks, which may print text of their own.
        testing::internal::CaptureStderr();
        EXPECT_EQ(snes_mod_runtime_commit_c(nullptr), 1) << snes_mod_runtime_last_error_c();
        std::string said = mods_test_messages(testing::internal::GetCapturedStderr());
        EXPECT_EQ(said, "mods: optional resource pack of a.pack/music is not used: " + row.status + "\n");
        EXPECT_EQ(msu1_variable(), "(unset)");
        // Passing the pack by does not forget the user's choice: the path is still saved, although
        // the variable stays unset.
        EXPECT_NE(mods_test_read(f.state_file()).find(row.path), std::string::npos);
        // Nor is it a finding that blocks Play.
        EXPECT_EQ(f.provider().provider_diagnostic_count(nullptr, "a.pack", "music"), 0);
    }
    unsetenv("TESSERA_MSU1");
}

TEST(ModsCommit, AnAcceptedPlanHandsThePackToTheMsu1Unit) {
    ModsRuntimeFixture f;
    // The pack is first built beside the package and then moved into it. The package has to be
    // written before the move, because rename does not create the folder that receives the pack.
    std::string pack = make_pack(f.dir, "shipped");
    mods_test_put_package(f.root, "a.pack", "1.0", msu_feature("music", true));
    // A pack inside the package folder, named relative to it.
    std::string inside = f.root + "/packages/a.pack/1.0/msu";
    ASSERT_EQ(rename(pack.c_str(), inside.c_str()), 0);
    ASSERT_TRUE(f.start()) << f.init_error;
    // The path is given as just msu, relative to the package folder. The unit can open it later
    // only if the commit has resolved it to a full path.
    ASSERT_EQ(f.provider().provider_feature_resource_set_path(nullptr, "a.pack", "music", "pack", "msu"), 1);
    ASSERT_EQ(snes_mod_runtime_commit_c(nullptr), 1) << snes_mod_runtime_last_error_c();
    // The commit passes the pack on through the environment, so the options have to be read again
    // before the unit is set up. Without this step msu1_init would work with the options from
    // before the commit.
    runtime_options_read_environment(&g_runtime_options);
    Msu1 msu{};
    msu1_init(&msu);
    EXPECT_EQ(msu1_read_register(&msu, 0x2000) & 1, 1);  // the unit is present
    std::string ident;
    // Six registers in a row each give one character of the identification, from 0x2002 for S to
    // 0x2007 for the digit 1.
    for (uint32_t a = 0x2002; a <= 0x2007; a++) ident += (char)msu1_read_register(&msu, a);
    EXPECT_EQ(ident, "S-MSU1");
    EXPECT_EQ(msu1_read_register(&msu, 0x2001), 'D');  // the pack's data file
    // The variable and the global options outlive this test. Removing the first and reading the
    // second again keeps the temporary pack out of the tests that follow.
    unsetenv("TESSERA_MSU1");
    runtime_options_read_environment(&g_runtime_options);
    msu1_init(&msu);
}

TEST(ModsCommit, EveryVariantOfEveryActivePackageIsRegistered) {
    ModsRuntimeFixture f;
    // Eight pokes with values one higher than their index. Checking the last, address 0x7E0007
    // with value 8, shows that the whole list was parsed in order and none was dropped.
    const std::string pokes = "0x7E0000=1,0x7E0001=2,0x7E0002=3,0x7E0003=4,0x7E0004=5,0x7E0005=6,0x7E0006=7,0x7E0007=8";
    mods_test_put_package(
        f.root, "a.pack", "1.0",
        "[[feature]]\nid = \"remix\"\nname = \"Remix\"\n"
        "[[external_rom]]\nfeature = \"remix\"\nid = \"source\"\nlabel = \"Source\"\nsha256 = \"" +
            std::string(64, 'a') +
            "\"\n"
            "[[patch]]\nfeature = \"remix\"\nid = \"fix\"\nfile = \"patches/fix.bps\"\ntarget_sha256 = \"" +
            std::string(64, 'b') +
            "\"\n"
            "[[variant]]\nfeature = \"remix\"\nid = \"remix-a\"\nmodule = \"main\"\nsource_rom = \"source\"\n"
            "patch = \"fix\"\nboot_pokes = \"" +
            pokes + "\"\nselector_wram = \"0x1FFFF=255\"\nboot_entry = 0x8000\nselector_order = 4294967299\n");
    mods_test_put_package(f.root, "b.pack", "1.0",
                          "[[feature]]\nid = \"off\"\nname = \"Off\"\n"
                          "[[variant]]\nfeature = \"off\"\nid = \"quiet\"\nmodule = \"main\"\n");
    // The registry is already filled after the start, before any commit. Both variants are in it
    // although neither manifest sets default_enabled, and they stand in package order.
    ASSERT_TRUE(f.start()) << f.init_error;
    ASSERT_EQ(g_variant_registry.count, 2u);
    const ModuleVariantDescription& a = g_variant_registry.entries[0].desc;
    EXPECT_STREQ(a.id, "remix-a");
    EXPECT_STREQ(a.package_id, "a.pack");
    // The manifest gives the variant no name, so the id also serves as the display name.
    EXPECT_STREQ(a.display_name, "remix-a");
    EXPECT_EQ(a.has_source_rom_digest, 1);
    // The digest text is 64 times the letter a, so every decoded byte is 0xAA. Looking at byte 31
    // shows that the conversion reached the end of the digest.
    EXPECT_EQ(a.source_rom_digest[31], 0xAA);
    // The manifest names the patch relative to the package folder, while the registry holds the
    // joined path.
    EXPECT_EQ(std::string(a.patch_path), f.root + "/packages/a.pack/1.0/patches/fix.bps");
    EXPECT_EQ(a.has_patch_digest, 1);
    EXPECT_EQ(a.patch_digest[0], 0xBB);
    EXPECT_EQ(a.boot_poke_count, 8u);
    EXPECT_EQ(a.boot_pokes[7].address, 0x7E0007u);
    EXPECT_EQ(a.boot_pokes[7].value, 8);
    EXPECT_EQ(a.has_selector, 1);
    EXPECT_EQ(a.selector_address, 0x1FFFFu);
    EXPECT_EQ(a.selector_value, 255);
    // The manifest says 4294967299, which is 2 to the power of 32 plus 3. Only the low 32 bits are
    // kept, which leaves 3.
    EXPECT_EQ(a.selector_order, 3);
    EXPECT_EQ(a.boot_entry, 0x8000u);
    EXPECT_STREQ(g_variant_registry.entries[1].desc.id, "quiet");
    // Registration starts afresh on every commit.
    ASSERT_EQ(snes_mod_runtime_commit_c(nullptr), 1);
    EXPECT_EQ(g_variant_registry.count, 2u);
}

// Throws a standard exception, so its text can be followed through the entry point into both the
// printed line and the stored error.
void throwing_plugin() { throw std::runtime_error("plug-in exploded"); }

TEST(ModsEntryPoints, NoExceptionLeavesAnEntryPoint) {
    ModsRuntimeFixture f;
    // The plug-in must be in the table by the time of the commit. Otherwise the plan check would
    // report it as not provided, and the commit would be refused before activation is reached.
    mods_trusted_plugins()["boom.plugin"] = throwing_plugin;
    mods_test_put_package(f.root, "a.pack", "1.0",
                          "[[feature]]\nid = \"x\"\nname = \"X\"\ndefault_enabled = true\n"
                          "[[plugin]]\nfeature = \"x\"\nid = \"boom.plugin\"\n");
    ASSERT_TRUE(f.start()) << f.init_error;
    ASSERT_EQ(snes_mod_runtime_commit_c(nullptr), 1) << snes_mod_runtime_last_error_c();
    testing::internal::CaptureStderr();
    snes_mod_runtime_activate_plugins_c();
    std::string printed = testing::internal::GetCapturedStderr();
    // The table is shared by the whole process. It is emptied before the checks, so no later test
    // can run into the throwing plug-in.
    mods_trusted_plugins().clear();
    EXPECT_EQ(printed, "mods: snes_mod_runtime_activate_plugins_c failed: plug-in exploded\n");
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "Mods are unavailable: plug-in exploded");
}

TEST(ModsEntryPoints, WithEmptyRegistriesTheMachineHooksDoNothing) {
    ModsRuntimeFixture f;
    ASSERT_TRUE(f.start()) << f.init_error;
    snes_mod_runtime_activate_plugins_c();
    // With no plug-in registered, nothing claims the write and the answer is 0.
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 0x55), 0);
    snes_mod_runtime_frame_tick_c();
    EXPECT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 0u);
    // Nothing is returned to compare here. The call passes if it comes back with no handler
    // registered.
    mods_vram_write_hook(0x1234);
}

}  // namespace
