// The package registry and its lookups: the scan, active versions,
// effective flags and paths, rivals, the ROM identity.
#include "modding/mods_runtime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "diagnostics/coverage.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "tests/modding/mods_runtime_fixture.h"
#include "tests/modding/mods_test_files.h"

namespace {

// The ids straight from the registry, the engine's own included, in the order the registry
// iterates them. The expected lists must be written in that order.
std::vector<std::string> package_ids(const ModRuntime& runtime) {
    std::vector<std::string> ids;
    for (const auto& entry : runtime.packages) ids.push_back(entry.first);
    return ids;
}

// Puts the skipped packages into the "id version: message" lines that the rows of the scan test
// use, one line each.
std::string skipped_list(const ModRuntime& runtime) {
    std::string list;
    for (const ModSkippedPackage& p : runtime.skipped_packages) list += p.id + " " + p.version + ": " + p.message + "\n";
    return list;
}

// A bad version folder is reported and left out; the good package beside
// it still loads, and the start goes on.
TEST(ModsRegistry, ScanTakesWellFormedVersionsAndSkipsTreesThatLie) {
    // Each row adds something to a mods root that already holds good.pack 1.0.0, then names the
    // ids that must load and the reports expected. An ASSERT that fails inside a setup leaves just
    // that setup; the rest of the row still runs.
    struct Row {
        const char* name;
        std::function<void(const std::string& root)> setup;
        std::vector<std::string> ids;
        std::string skipped;  // "id version: message" lines; the root is written as ROOT
    };
    const std::string engine = kModsEnginePackageId;
    // The engine's package is registered without any folder, so it is in each row's list.
    const std::vector<std::string> good = {"good.pack", engine};
    const Row rows[] = {
        {"only the good package", [](const std::string&) {}, good, ""},
        {"a version folder without a manifest is no package",
         [](const std::string& r) { ASSERT_TRUE(os_make_directories((r + "/packages/empty.pack/1.0").c_str())); },
         good, ""},
        {"a manifest that is a folder is no package",
         [](const std::string& r) {
             // Something named manifest.toml exists here, but it is not a file. It counts as no
             // manifest, so nothing is reported either.
             ASSERT_TRUE(os_make_directories((r + "/packages/odd.pack/1.0/manifest.toml").c_str()));
         },
         good, ""},
        {"files beside the id folders are no package",
         [](const std::string& r) { mods_test_write(r + "/packages/readme.txt", "x"); }, good, ""},
        {"an install in progress is no package",
         [](const std::string& r) {
             // The manifest is valid but lies one level higher than in an installed package, and
             // `data` stands where a version folder would. The scan must neither load this nor
             // report it.
             std::string staging = r + "/packages/.staging-123";
             ASSERT_TRUE(os_make_directories((staging + "/data").c_str()));
             mods_test_write(staging + "/manifest.toml", mods_test_manifest("x.pack", "1.0", kModsMusicFeature));
         },
         good, ""},
        {"a version folder that names another version",
         [](const std::string& r) {
             // The folder says 2.0 and the manifest 2.0.0. Versions are compared as text, so these
             // differ although they look like the same number.
             ASSERT_TRUE(os_make_directories((r + "/packages/good.pack/2.0").c_str()));
             mods_test_write(r + "/packages/good.pack/2.0/manifest.toml",
                             mods_test_manifest("good.pack", "2.0.0", kModsMusicFeature));
         },
         good,
         "good.pack 2.0: package directory does not match manifest: ROOT/packages/good.pack/2.0/manifest.toml\n"},
        {"an id folder that names another id",
         [](const std::string& r) {
             // good.pack 1.0 would be a well-formed package in its own place; under other.pack it
             // is refused, and the report uses the folder's names.
             ASSERT_TRUE(os_make_directories((r + "/packages/other.pack/1.0").c_str()));
             mods_test_write(r + "/packages/other.pack/1.0/manifest.toml", mods_test_manifest("good.pack", "1.0", kModsMusicFeature));
         },
         good, "other.pack 1.0: package directory does not match manifest: ROOT/packages/other.pack/1.0/manifest.toml\n"},
        {"the engine's own id",
         [](const std::string& r) { mods_test_put_package(r, kModsEnginePackageId, "1.0.0", kModsMusicFeature); }, good,
         engine + " 1.0.0: Coverage Capture is an engine-owned mod; it cannot be replaced by a package.\n"},
        {"a bad manifest, and a good version of the same id",
         [](const std::string& r) {
             // The bad 0.9 must not take the good 1.0.0 of the same id down with it.
             ASSERT_TRUE(os_make_directories((r + "/packages/good.pack/0.9").c_str()));
             mods_test_write(r + "/packages/good.pack/0.9/manifest.toml", "id = \"good.pack\"\n");
         },
         good, "good.pack 0.9: manifest is missing required package fields\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh folder for each row, so what one setup leaves behind cannot change the next
        // row's scan.
        ModsRuntimeFixture f;
        mods_test_put_package(f.root, "good.pack", "1.0.0", kModsMusicFeature);
        row.setup(f.root);
        testing::internal::CaptureStderr();
        bool ok = f.start();
        // Taken before the result is asserted, so that the capture has ended if the start failed
        // and the test returns early.
        std::string said = mods_test_messages(testing::internal::GetCapturedStderr());
        ASSERT_TRUE(ok) << f.init_error;
        EXPECT_EQ(package_ids(f.runtime()), row.ids);
        std::string skipped = row.skipped;
        // The real folder is not known when the table is written, so the placeholder is filled in
        // here.
        for (size_t at; (at = skipped.find("ROOT")) != std::string::npos;) skipped.replace(at, 4, f.root);
        EXPECT_EQ(skipped_list(f.runtime()), skipped);
        // Each one is named on standard error.
        std::string named;
        for (const ModSkippedPackage& p : f.runtime().skipped_packages)
            named += "mods: package " + p.id + " " + p.version + " is skipped: " + p.message + "\n";
        EXPECT_EQ(said, named);
    }
}

TEST(ModsRegistry, AMissingRootIsCreatedWithItsPackagesFolder) {
    // The fixture has only chosen the path of its root; nothing has made that folder yet.
    ModsRuntimeFixture f;
    ASSERT_TRUE(f.start()) << f.init_error;
    EXPECT_EQ(package_ids(f.runtime()), std::vector<std::string>{kModsEnginePackageId});
    EXPECT_TRUE(os_is_directory((f.root + "/packages").c_str()));
}

// With text order "1.9.0" is greater than "1.10.0", because '9' is greater than '1' at the third
// character. The default is therefore 1.9.0, and 1.10.0 is active just when it is selected.
TEST(ModsRegistry, ActiveVersionIsTheInstalledSelectionElseTheGreatestText) {
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "multi.pack", "1.9.0", kModsMusicFeature);
    mods_test_put_package(f.root, "multi.pack", "1.10.0", kModsMusicFeature);
    ASSERT_TRUE(f.start()) << f.init_error;
    ModRuntime& rt = f.runtime();
    struct Row {
        const char* selected;
        const char* active;
    };
    // The 3.0.0 row selects a version that is not installed. It falls back to the greatest text,
    // as an empty selection does, and does not leave the id without an active package.
    const Row rows[] = {{"", "1.9.0"}, {"1.10.0", "1.10.0"}, {"3.0.0", "1.9.0"}, {"1.9.0", "1.9.0"}};
    for (const Row& row : rows) {
        // Written straight into the state without a new start: the active version is worked out
        // from the selection when it is asked for.
        rt.package_states["multi.pack"].selected_version = row.selected;
        ASSERT_NE(rt.active_package("multi.pack"), nullptr);
        EXPECT_EQ(rt.active_package("multi.pack")->version, row.active) << row.selected;
    }
    EXPECT_EQ(rt.active_package("absent.pack"), nullptr);
}

TEST(ModsRegistry, UsingAPackagePinsItsVersionAndTheDefaultHoldsUntilSetExplicitly) {
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "on.pack", "1.0",
                          "[[feature]]\nid = \"music\"\nname = \"Music\"\ndefault_enabled = true\n");
    ASSERT_TRUE(f.start()) << f.init_error;
    ModRuntime& rt = f.runtime();
    const ModPackage& p = f.package("on.pack");
    // On by the manifest's default_enabled, as nothing has been set yet. Looking the feature up
    // has a side effect, checked next: the version in use is stored as the selection.
    EXPECT_TRUE(rt.feature_enabled(p, p.features[0]));
    EXPECT_EQ(rt.package_states["on.pack"].selected_version, "1.0");
    // A reference into the runtime, so the two assignments change the stored state. The
    // explicitly_set flag is what lets `enabled` overrule the default.
    ModFeatureState& state = rt.feature_state(p, "music");
    state.enabled = false;
    state.explicitly_set = true;
    EXPECT_FALSE(rt.feature_enabled(p, p.features[0]));
}

// Four packages cover the cases: a is switched on, b is on by default and shares the plug-in, c
// shares it but is off, and d is on but does not use it. Of the other three, b alone may change.
TEST(ModsRegistry, SwitchingAFeatureOnSwitchesOffEveryEnabledRivalOfItsPlugins) {
    ModsRuntimeFixture f;
    const std::string shared = "[[plugin]]\nfeature = \"music\"\nid = \"sound.core\"\n";
    mods_test_put_package(f.root, "a.pack", "1.0", std::string(kModsMusicFeature) + shared);
    mods_test_put_package(f.root, "b.pack", "1.0",
                          "[[feature]]\nid = \"music\"\nname = \"Music\"\ndefault_enabled = true\n" + shared);
    mods_test_put_package(f.root, "c.pack", "1.0", std::string(kModsMusicFeature) + shared);
    mods_test_put_package(f.root, "d.pack", "1.0",
                          "[[feature]]\nid = \"music\"\nname = \"Music\"\ndefault_enabled = true\n");
    ASSERT_TRUE(f.start()) << f.init_error;
    const ModProvider& p = f.provider();
    ASSERT_EQ(p.provider_feature_enable(nullptr, "a.pack", "music", 1), 1);
    ModRuntime& rt = f.runtime();
    EXPECT_TRUE(rt.feature_enabled(f.package("a.pack"), f.feature("a.pack", "music")));
    const ModFeatureState& b = rt.package_states["b.pack"].feature_states["music"];
    EXPECT_FALSE(b.enabled);
    // Needed for b to stay off: its manifest has default_enabled true, which would hold again if
    // the state were not marked as set.
    EXPECT_TRUE(b.explicitly_set);
    // A disabled rival is left as it was, a feature without the plug-in too.
    EXPECT_FALSE(rt.package_states["c.pack"].feature_states["music"].explicitly_set);
    EXPECT_TRUE(rt.feature_enabled(f.package("d.pack"), f.feature("d.pack", "music")));
}

TEST(ModsRegistry, APathStoredBeforeTheKeyWasSharedIsAdoptedForEveryPackage) {
    ModsRuntimeFixture f;
    const std::string pack =
        "[[resource]]\nfeature = \"music\"\nid = \"pack\"\nlabel = \"Pack\"\nshared_key = \"msu.pack\"\n";
    mods_test_put_package(f.root, "x.pack", "1.0", kModsMusicFeature + pack);
    mods_test_put_package(f.root, "y.pack", "1.0", kModsMusicFeature + pack);
    ASSERT_TRUE(f.start()) << f.init_error;
    ModRuntime& rt = f.runtime();
    // Puts the path where it is kept for a single package, under x.pack's own feature, while
    // msu.pack has no shared path yet.
    rt.package_states["x.pack"].feature_states["music"].resource_paths["pack"] = "/music/here";
    const ModPackage& y = f.package("y.pack");
    // Asked through y.pack, which has no path of its own. The lookup finds x.pack's entry and also
    // stores it under the shared key, as the next check shows.
    EXPECT_EQ(mods_resource_path(rt, y, y.resources[0]), "/music/here");
    EXPECT_EQ(rt.shared_resource_paths["msu.pack"], "/music/here");
    // Once the key has a path, a package's own entry no longer matters.
    rt.package_states["x.pack"].feature_states["music"].resource_paths["pack"] = "/elsewhere";
    // Even x.pack, whose own entry now says something else, gets the shared path.
    EXPECT_EQ(mods_resource_path(rt, f.package("x.pack"), f.package("x.pack").resources[0]), "/music/here");
}

TEST(ModsRegistry, ResourcePathsStayInsideThePackageUnlessTheyAreThePlayersOwn) {
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "x.pack", "1.0", kModsMusicFeature);
    ASSERT_TRUE(f.start()) << f.init_error;
    std::string folder = f.root + "/packages/x.pack/1.0";
    ASSERT_TRUE(os_make_directories((folder + "/music").c_str()));
    ASSERT_TRUE(os_make_directories(f.dir.file("outside").c_str()));
    // Covers the ways a link can lead: `escape` goes out of the package, `inward` stays in it,
    // `dangling` names a target that does not exist, and `relative` reaches music through
    // `inward`.
    ASSERT_EQ(symlink(f.dir.file("outside").c_str(), (folder + "/escape").c_str()), 0);
    ASSERT_EQ(symlink((folder + "/music").c_str(), (folder + "/inward").c_str()), 0);
    // A link that points nowhere yet is refused as well: what it names
    // could appear later, outside.
    ASSERT_EQ(symlink(f.dir.file("outside/later").c_str(), (folder + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink("inward", (folder + "/relative").c_str()), 0);
    struct Row {
        std::string path;
        bool ok;
        std::string resolved;
    };
    // A relative path need not exist, but it must stay inside. "../1.0/music" is refused although
    // it would end up in the package again, and "music/../../../../outside" climbs from music to
    // the mods root. An absolute path is handed on as it is, and an empty one means no path.
    const Row rows[] = {
        {"", true, ""},
        {"/anywhere/the/player/chose", true, "/anywhere/the/player/chose"},
        {"music", true, folder + "/music"},
        {"music/./theme", true, folder + "/music/theme"},
        {"not/yet/there", true, folder + "/not/yet/there"},
        // The real path is handed on, so no link along the text redirects it.
        {"inward/theme", true, folder + "/music/theme"},
        {"relative/theme/", true, folder + "/music/theme"},
        {"../1.0/music", false, ""},
        {"dangling", false, ""},
        {"dangling/theme", false, ""},
        {"music/../../../../outside", false, ""},
        {"escape", false, ""},
        {"escape/theme", false, ""},
    };
    const ModPackage& p = f.package("x.pack");
    for (const Row& row : rows) {
        // Preset so that a refusal must be seen to clear the result; leaving the old text there
        // would fail the row.
        std::string resolved = "unchanged";
        EXPECT_EQ(mods_resolve_resource_path(p, row.path, &resolved), row.ok) << row.path;
        EXPECT_EQ(resolved, row.resolved) << row.path;
    }
    std::string resolved;
    // The same text "music" is accepted for x.pack above, but the built-in package refuses it.
    EXPECT_FALSE(mods_resolve_resource_path(f.package(kModsEnginePackageId), "music", &resolved));
}

// The first 512 bytes are left out when the size modulo 1024 is 512. For example 33280 = 32 * 1024
// + 512 drops them, while 1049089 leaves 513 and is hashed whole. A file of exactly 512 bytes is
// all header, so the digest is that of no bytes.
TEST(ModsRegistry, RomIdentityDropsACopierHeaderByTheHostsRule) {
    TempDir dir;
    struct Row {
        size_t size;
        size_t skipped;
    };
    const Row rows[] = {
        {0, 0},           {511, 0},       {512, 512},         {1024, 0},          {1536, 512},
        {33280, 512},     {1048576, 0},   {1049088, 512},     {2097664, 512},     {1049089, 0},
    };
    for (const Row& row : rows) {
        std::string bytes(row.size, '\0');
        // i * 7 alone repeats after 256 bytes, so cutting 512 bytes from the front or from the
        // back would leave the same data. The i / 251 term breaks that repeat and makes the digest
        // depend on which end was cut.
        for (size_t i = 0; i < row.size; i++) bytes[i] = (char)(i * 7 + i / 251);
        std::string path = dir.file("rom.sfc");
        mods_test_write(path, bytes);
        uint8_t digest[32];
        char expected[65];
        sha256_digest(bytes.data() + row.skipped, row.size - row.skipped, digest);
        hex_lower(digest, 32, expected);
        std::string hex, error;
        ASSERT_TRUE(mods_rom_sha256_hex(path, &hex, &error)) << error;
        EXPECT_EQ(hex, expected) << row.size;
    }
    std::string hex, error;
    EXPECT_FALSE(mods_rom_sha256_hex(dir.file("missing.sfc"), &hex, &error));
    // The failure is reported with the path as it was given.
    EXPECT_EQ(error, "cannot open " + dir.file("missing.sfc"));
}

TEST(ModsRegistry, TheEngineFeatureIsListedAlwaysAndShownAsAPackageOnlyWhenExposedOrOn) {
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "x.pack", "1.0", kModsMusicFeature);
    // Set before the counts are taken, so that they start from a state in which the engine's
    // package is hidden.
    coverage_configure(0, -1, -1);
    ASSERT_TRUE(f.start()) << f.init_error;
    ModRuntime& rt = f.runtime();
    // Just x.pack is shown as a package, yet the feature list has two entries: x.pack's music and
    // the engine's own.
    EXPECT_EQ(mods_visible_packages(rt).size(), 1u);
    EXPECT_EQ(mods_feature_list(rt).size(), 2u);
    // Either of the first two arguments at 1 is enough to bring the package into the list. The
    // list follows the configuration at the time of the call, so no new start is needed.
    coverage_configure(1, 0, -1);
    EXPECT_EQ(mods_visible_packages(rt).size(), 2u);
    coverage_configure(0, 1, -1);
    EXPECT_EQ(mods_visible_packages(rt).size(), 2u);
    // Puts the hidden setting back for tests that run later in the same process.
    coverage_configure(0, -1, -1);
}

}  // namespace
