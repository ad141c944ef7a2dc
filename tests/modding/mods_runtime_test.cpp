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

const char kMusic[] = "[[feature]]\nid = \"music\"\nname = \"Music\"\n";

std::vector<std::string> package_ids(const ModRuntime& runtime) {
    std::vector<std::string> ids;
    for (const auto& entry : runtime.packages) ids.push_back(entry.first);
    return ids;
}

TEST(ModsRegistry, ScanTakesWellFormedVersionsAndRefusesTreesThatLie) {
    struct Row {
        const char* name;
        std::function<void(const std::string& root)> setup;
        std::vector<std::string> ids;  // after a scan that succeeded
        std::string error;             // the start of the message when it fails
    };
    const std::string engine = kModsEnginePackageId;
    const Row rows[] = {
        {"a missing root is created", [](const std::string&) {}, {engine}, ""},
        {"a good package", [](const std::string& r) { mods_test_put_package(r, "good.pack", "1.0.0", kMusic); },
         {"good.pack", engine}, ""},
        {"a version folder without a manifest is skipped",
         [](const std::string& r) { ASSERT_TRUE(os_make_directories((r + "/packages/empty.pack/1.0").c_str())); },
         {engine}, ""},
        {"a manifest that is a folder is skipped",
         [](const std::string& r) {
             ASSERT_TRUE(os_make_directories((r + "/packages/odd.pack/1.0/manifest.toml").c_str()));
         },
         {engine}, ""},
        {"files beside the id folders are skipped",
         [](const std::string& r) {
             ASSERT_TRUE(os_make_directories((r + "/packages").c_str()));
             mods_test_write(r + "/packages/readme.txt", "x");
         },
         {engine}, ""},
        {"an install in progress is no package",
         [](const std::string& r) {
             std::string staging = r + "/packages/.staging-123";
             ASSERT_TRUE(os_make_directories((staging + "/data").c_str()));
             mods_test_write(staging + "/manifest.toml", mods_test_manifest("x.pack", "1.0", kMusic));
         },
         {engine}, ""},
        {"a version folder that names another version",
         [](const std::string& r) {
             ASSERT_TRUE(os_make_directories((r + "/packages/good.pack/2.0").c_str()));
             mods_test_write(r + "/packages/good.pack/2.0/manifest.toml",
                             mods_test_manifest("good.pack", "2.0.0", kMusic));
         },
         {}, "package directory does not match manifest: "},
        {"an id folder that names another id",
         [](const std::string& r) {
             ASSERT_TRUE(os_make_directories((r + "/packages/other.pack/1.0").c_str()));
             mods_test_write(r + "/packages/other.pack/1.0/manifest.toml", mods_test_manifest("good.pack", "1.0", kMusic));
         },
         {}, "package directory does not match manifest: "},
        {"the engine's own id",
         [](const std::string& r) { mods_test_put_package(r, kModsEnginePackageId, "1.0.0", kMusic); }, {},
         "Coverage Capture is an engine-owned mod; it cannot be replaced by a package."},
        {"a bad manifest",
         [](const std::string& r) {
             ASSERT_TRUE(os_make_directories((r + "/packages/bad.pack/1.0").c_str()));
             mods_test_write(r + "/packages/bad.pack/1.0/manifest.toml", "id = \"bad.pack\"\n");
         },
         {}, "manifest is missing required package fields"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModsRuntimeFixture f;
        row.setup(f.root);
        bool ok = f.start();
        if (row.error.empty()) {
            ASSERT_TRUE(ok) << f.init_error;
            EXPECT_EQ(package_ids(f.runtime()), row.ids);
            EXPECT_TRUE(os_is_directory((f.root + "/packages").c_str()));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(f.init_error.compare(0, row.error.size(), row.error), 0) << f.init_error;
            EXPECT_EQ(f.runtime().last_error, f.init_error);
            EXPECT_FALSE(f.runtime().initialised);
        }
    }
}

TEST(ModsRegistry, TheManifestPathIsNamedWhenFoldersDisagree) {
    ModsRuntimeFixture f;
    ASSERT_TRUE(os_make_directories((f.root + "/packages/good.pack/2.0").c_str()));
    mods_test_write(f.root + "/packages/good.pack/2.0/manifest.toml", mods_test_manifest("good.pack", "2.0.0", kMusic));
    ASSERT_FALSE(f.start());
    EXPECT_EQ(f.init_error,
              "package directory does not match manifest: " + f.root + "/packages/good.pack/2.0/manifest.toml");
}

TEST(ModsRegistry, ActiveVersionIsTheInstalledSelectionElseTheGreatestText) {
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "multi.pack", "1.9.0", kMusic);
    mods_test_put_package(f.root, "multi.pack", "1.10.0", kMusic);
    ASSERT_TRUE(f.start()) << f.init_error;
    ModRuntime& rt = f.runtime();
    struct Row {
        const char* selected;
        const char* active;
    };
    const Row rows[] = {{"", "1.9.0"}, {"1.10.0", "1.10.0"}, {"3.0.0", "1.9.0"}, {"1.9.0", "1.9.0"}};
    for (const Row& row : rows) {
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
    EXPECT_TRUE(rt.feature_enabled(p, p.features[0]));
    EXPECT_EQ(rt.package_states["on.pack"].selected_version, "1.0");
    ModFeatureState& state = rt.feature_state(p, "music");
    state.enabled = false;
    state.explicitly_set = true;
    EXPECT_FALSE(rt.feature_enabled(p, p.features[0]));
}

TEST(ModsRegistry, SwitchingAFeatureOnSwitchesOffEveryEnabledRivalOfItsPlugins) {
    ModsRuntimeFixture f;
    const std::string shared = "[[plugin]]\nfeature = \"music\"\nid = \"sound.core\"\n";
    mods_test_put_package(f.root, "a.pack", "1.0", std::string(kMusic) + shared);
    mods_test_put_package(f.root, "b.pack", "1.0",
                          "[[feature]]\nid = \"music\"\nname = \"Music\"\ndefault_enabled = true\n" + shared);
    mods_test_put_package(f.root, "c.pack", "1.0", std::string(kMusic) + shared);
    mods_test_put_package(f.root, "d.pack", "1.0",
                          "[[feature]]\nid = \"music\"\nname = \"Music\"\ndefault_enabled = true\n");
    ASSERT_TRUE(f.start()) << f.init_error;
    const ModProvider& p = f.provider();
    ASSERT_EQ(p.provider_feature_enable(nullptr, "a.pack", "music", 1), 1);
    ModRuntime& rt = f.runtime();
    EXPECT_TRUE(rt.feature_enabled(f.package("a.pack"), f.feature("a.pack", "music")));
    const ModFeatureState& b = rt.package_states["b.pack"].feature_states["music"];
    EXPECT_FALSE(b.enabled);
    EXPECT_TRUE(b.explicitly_set);
    // A disabled rival is left as it was, a feature without the plug-in too.
    EXPECT_FALSE(rt.package_states["c.pack"].feature_states["music"].explicitly_set);
    EXPECT_TRUE(rt.feature_enabled(f.package("d.pack"), f.feature("d.pack", "music")));
}

TEST(ModsRegistry, APathStoredBeforeTheKeyWasSharedIsAdoptedForEveryPackage) {
    ModsRuntimeFixture f;
    const std::string pack =
        "[[resource]]\nfeature = \"music\"\nid = \"pack\"\nlabel = \"Pack\"\nshared_key = \"msu.pack\"\n";
    mods_test_put_package(f.root, "x.pack", "1.0", kMusic + pack);
    mods_test_put_package(f.root, "y.pack", "1.0", kMusic + pack);
    ASSERT_TRUE(f.start()) << f.init_error;
    ModRuntime& rt = f.runtime();
    rt.package_states["x.pack"].feature_states["music"].resource_paths["pack"] = "/music/here";
    const ModPackage& y = f.package("y.pack");
    EXPECT_EQ(mods_resource_path(rt, y, y.resources[0]), "/music/here");
    EXPECT_EQ(rt.shared_resource_paths["msu.pack"], "/music/here");
    // Once the key has a path, a package's own entry no longer matters.
    rt.package_states["x.pack"].feature_states["music"].resource_paths["pack"] = "/elsewhere";
    EXPECT_EQ(mods_resource_path(rt, f.package("x.pack"), f.package("x.pack").resources[0]), "/music/here");
}

TEST(ModsRegistry, ResourcePathsStayInsideThePackageUnlessTheyAreThePlayersOwn) {
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "x.pack", "1.0", kMusic);
    ASSERT_TRUE(f.start()) << f.init_error;
    std::string folder = f.root + "/packages/x.pack/1.0";
    ASSERT_TRUE(os_make_directories((folder + "/music").c_str()));
    ASSERT_TRUE(os_make_directories(f.dir.file("outside").c_str()));
    ASSERT_EQ(symlink(f.dir.file("outside").c_str(), (folder + "/escape").c_str()), 0);
    ASSERT_EQ(symlink((folder + "/music").c_str(), (folder + "/inward").c_str()), 0);
    struct Row {
        std::string path;
        bool ok;
        std::string resolved;
    };
    const Row rows[] = {
        {"", true, ""},
        {"/anywhere/the/player/chose", true, "/anywhere/the/player/chose"},
        {"music", true, folder + "/music"},
        {"music/./theme", true, folder + "/music/theme"},
        {"not/yet/there", true, folder + "/not/yet/there"},
        {"inward/theme", true, folder + "/inward/theme"},
        {"../1.0/music", false, ""},
        {"music/../../../../outside", false, ""},
        {"escape", false, ""},
        {"escape/theme", false, ""},
    };
    const ModPackage& p = f.package("x.pack");
    for (const Row& row : rows) {
        std::string resolved = "unchanged";
        EXPECT_EQ(mods_resolve_resource_path(p, row.path, &resolved), row.ok) << row.path;
        EXPECT_EQ(resolved, row.resolved) << row.path;
    }
    std::string resolved;
    EXPECT_FALSE(mods_resolve_resource_path(f.package(kModsEnginePackageId), "music", &resolved));
}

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
    EXPECT_EQ(error, "cannot open " + dir.file("missing.sfc"));
}

TEST(ModsRegistry, TheEngineFeatureIsListedAlwaysAndShownAsAPackageOnlyWhenExposedOrOn) {
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "x.pack", "1.0", kMusic);
    coverage_configure(0, -1, -1);
    ASSERT_TRUE(f.start()) << f.init_error;
    ModRuntime& rt = f.runtime();
    EXPECT_EQ(mods_visible_packages(rt).size(), 1u);
    EXPECT_EQ(mods_feature_list(rt).size(), 2u);
    coverage_configure(1, 0, -1);
    EXPECT_EQ(mods_visible_packages(rt).size(), 2u);
    coverage_configure(0, 1, -1);
    EXPECT_EQ(mods_visible_packages(rt).size(), 2u);
    coverage_configure(0, -1, -1);
}

}  // namespace
