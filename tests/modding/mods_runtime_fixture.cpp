/*
 * Builds package folders on disk and starts the mods runtime on them for the tests. Packages are
 * written first and start() then scans them; a later start() is needed to see later additions. The
 * runtime and the provider table are global, so fixtures share them, and just the folder is a
 * fixture's own.
 */
#include "tests/modding/mods_runtime_fixture.h"

#include <gtest/gtest.h>

#include "modding/mods_commit.h"
#include "runtime/common/os.h"
#include "tests/modding/mods_test_files.h"

extern const ModProvider g_mods_provider;

const char kModsTestGame[] = "demo";
// Used both in the manifests and as start()'s default target, so that test packages match the ROM.
const char kModsTestTarget[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

std::string mods_test_manifest(const std::string& id, const std::string& version, const std::string& tables,
                               const std::string& game) {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"Package " + id +
           "\"\nauthor = \"tests\"\n[[target]]\ngame_id = \"" + game + "\"\nrom_sha256 = \"" + kModsTestTarget +
           "\"\n" + tables;
}

void mods_test_put_package(const std::string& root, const std::string& id, const std::string& version,
                           const std::string& tables, const std::string& game) {
    std::string folder = root + "/packages/" + id + "/" + version;
    ASSERT_TRUE(os_make_directories(folder.c_str()));
    mods_test_write(folder + "/manifest.toml", mods_test_manifest(id, version, tables, game));
}

bool ModsRuntimeFixture::start(const std::string& target) {
    // Keeps an earlier failure's text from showing after a later start.
    init_error.clear();
    return mods_initialize(root, kModsTestGame, target, &init_error);
}

ModRuntime& ModsRuntimeFixture::runtime() const { return mods_runtime(); }

const ModProvider& ModsRuntimeFixture::provider() const { return g_mods_provider; }

const ModPackage& ModsRuntimeFixture::package(const std::string& id) const {
    const ModPackage* p = mods_runtime().active_package(id);
    EXPECT_NE(p, nullptr) << id;
    // A reference must be returned even after the failed check, so an empty package stands in.
    static const ModPackage none;
    return p ? *p : none;
}

const ModFeature& ModsRuntimeFixture::feature(const std::string& package_id, const std::string& feature_id) const {
    const ModFeature* f = package(package_id).find_feature(feature_id);
    EXPECT_NE(f, nullptr) << package_id << "/" << feature_id;
    static const ModFeature none;
    return f ? *f : none;
}
