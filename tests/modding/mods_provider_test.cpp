// The provider table's slots: what they fill, what they refuse, and that a
// refusal leaves the caller's record alone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "diagnostics/coverage.h"
#include "modding/mod_provider.h"
#include "runtime/common/os.h"
#include "tests/modding/mods_runtime_fixture.h"
#include "tests/modding/mods_test_files.h"

namespace {

// Goes behind the `[[target]]` table that mods_test_manifest writes. The order of the tables fixes
// the indexes the tests use: in music, `loud` is option 0 and `style` is 1, `rock` is choice 0 and
// `jazz` is 1. The voices feature has no option or resource, so it serves as the empty case.
const char kTables[] =
    "[[feature]]\nid = \"music\"\nname = \"Music\"\ndescription = \"New tunes\"\ngroup = \"Sound\"\n"
    "[[option]]\nfeature = \"music\"\nid = \"loud\"\nlabel = \"Loud\"\ntype = \"boolean\"\ndefault = false\n"
    "[[option]]\nfeature = \"music\"\nid = \"style\"\nlabel = \"Style\"\ntype = \"choice\"\ndefault = \"rock\"\n"
    "[[option.choice]]\nvalue = \"rock\"\nlabel = \"Rock\"\n[[option.choice]]\nvalue = \"jazz\"\nlabel = \"Jazz\"\n"
    "[[resource]]\nfeature = \"music\"\nid = \"pack\"\nlabel = \"Pack\"\nshared_key = \"msu.pack\"\n"
    "format = \"folder\"\nrequired = false\n"
    "[[feature]]\nid = \"voices\"\nname = \"Voices\"\n";

// Starts a runtime that already knows a.pack 1.0. The base part is built first, so root has its
// value when the package is written. A test that adds more packages has to call start() again to
// have them scanned.
struct ProviderFixture : ModsRuntimeFixture {
    // Bound once to the global table, so it stays good when a test calls start() a second time.
    const ModProvider& p = provider();
    ProviderFixture() {
        // Must come before start(), because the scan done there is what makes the package known.
        mods_test_put_package(root, "a.pack", "1.0", kTables);
        // EXPECT rather than ASSERT, since a fatal assertion returns from its function and
        // GoogleTest does not allow that in a constructor.
        EXPECT_TRUE(start()) << init_error;
    }
    // Returns a std::string so that EXPECT_EQ compares the text and not two pointers. The context
    // is nullptr, as in the other calls here, because the table's own context is NULL.
    std::string error() const { return p.provider_error(nullptr); }
};

// True when each byte still has the value marked() put there. A slot that cleared the record, or
// filled one field before it noticed a bad index, would make this false.
template <typename Record>
bool untouched(const Record& r) {
    Record marked;
    // The same 0x5A as in marked(); the two must be changed together.
    memset(&marked, 0x5A, sizeof marked);
    return memcmp(&r, &marked, sizeof r) == 0;
}

// A record filled with a byte pattern that is neither zero nor likely text, so that both a partial
// write and a clearing can be told from no write at all.
template <typename Record>
Record marked() {
    Record r;
    memset(&r, 0x5A, sizeof r);
    return r;
}

// Checks by field name what the C driver checks by word position, so a field that moves in the
// struct shows up in one or the other.
TEST(ModsProvider, TheTableHasItsTextsAndEmptyWords) {
    ProviderFixture f;
    EXPECT_EQ(f.p.context, nullptr);
    EXPECT_STREQ(f.p.archive_extension, ".snesmod");
    EXPECT_STREQ(f.p.archive_label, "Tessera mod package (.snesmod)");
    EXPECT_EQ(f.p.reserved_24, nullptr);
    EXPECT_EQ(f.p.reserved_28, nullptr);
    EXPECT_EQ(f.p.reserved_29, nullptr);
    EXPECT_EQ(f.p.reserved_30, nullptr);
    // Compares addresses: the C entry point must hand out this very table and not a copy of it.
    EXPECT_EQ(snes_mod_runtime_launcher_provider_c(), &f.p);
}

TEST(ModsProvider, RefusedQueriesLeaveTheRecordAsItWas) {
    ProviderFixture f;
    const ModProvider& p = f.p;
    // The counts are read from the runtime so that the "at the count" rows use the first index
    // past the end, for example feature index 3 when there are three features.
    int32_t packages = p.provider_package_count(nullptr);
    int32_t features = p.provider_feature_count(nullptr);
    struct Row {
        const char* name;
        std::function<int32_t()> call;
    };
    // One record per kind is shared by the rows below, which capture it by reference. They are
    // checked once after the loop, so a write by any of the rows is caught.
    ModPackageInfo package = marked<ModPackageInfo>();
    ModFeatureInfo feature = marked<ModFeatureInfo>();
    ModOptionInfo option = marked<ModOptionInfo>();
    ModChoiceInfo choice = marked<ModChoiceInfo>();
    ModVersionInfo version = marked<ModVersionInfo>();
    ModDiagnosticInfo diagnostic = marked<ModDiagnosticInfo>();
    ModResourceInfo resource = marked<ModResourceInfo>();
    // The package-level option and choice rows ask for index 0 of things a.pack does have. They
    // are still refused, because options and choices are reached through their feature.
    const Row rows[] = {
        {"package at the count", [&] { return p.provider_package_get(nullptr, packages, &package); }},
        {"package at -1", [&] { return p.provider_package_get(nullptr, -1, &package); }},
        {"package without record", [&] { return p.provider_package_get(nullptr, 0, nullptr); }},
        {"feature at the count", [&] { return p.provider_feature_get(nullptr, features, &feature); }},
        {"package-level option", [&] { return p.provider_option_get(nullptr, "a.pack", 0, &option); }},
        {"package-level choice", [&] { return p.provider_choice_get(nullptr, "a.pack", "style", 0, &choice); }},
        {"option past the feature's", [&] { return p.provider_feature_option_get(nullptr, "a.pack", "music", 2, &option); }},
        {"option of an absent feature", [&] { return p.provider_feature_option_get(nullptr, "a.pack", "none", 0, &option); }},
        {"option of a NULL package", [&] { return p.provider_feature_option_get(nullptr, nullptr, "music", 0, &option); }},
        {"choice past the option's",
         [&] { return p.provider_feature_choice_get(nullptr, "a.pack", "music", "style", 2, &choice); }},
        {"choice of an absent option",
         [&] { return p.provider_feature_choice_get(nullptr, "a.pack", "music", "tempo", 0, &choice); }},
        {"version past the count", [&] { return p.provider_version_get(nullptr, "a.pack", 1, &version); }},
        {"version of an absent package", [&] { return p.provider_version_get(nullptr, "z.pack", 0, &version); }},
        {"diagnostic that is not there", [&] { return p.provider_diagnostic_get(nullptr, "a.pack", "music", 0, &diagnostic); }},
        {"resource past the feature's", [&] { return p.provider_feature_resource_get(nullptr, "a.pack", "music", 1, &resource); }},
        {"resource of a feature without any",
         [&] { return p.provider_feature_resource_get(nullptr, "a.pack", "voices", 0, &resource); }},
    };
    for (const Row& row : rows) EXPECT_EQ(row.call(), 0) << row.name;
    EXPECT_TRUE(untouched(package));
    EXPECT_TRUE(untouched(feature));
    EXPECT_TRUE(untouched(option));
    EXPECT_TRUE(untouched(choice));
    EXPECT_TRUE(untouched(version));
    EXPECT_TRUE(untouched(diagnostic));
    EXPECT_TRUE(untouched(resource));
    // A refused query sets no error text; its 0 is the whole answer. The setters below differ, as
    // they leave a message when they refuse.
    EXPECT_EQ(f.error(), "");
}

TEST(ModsProvider, PackagesAndFeaturesAreReportedWithTheirState) {
    ProviderFixture f;
    // Set here because the package count depends on it: with either of the first two arguments at
    // 1 the engine's package would be listed too and the count would be 2.
    coverage_configure(0, -1, -1);
    const ModProvider& p = f.p;
    ASSERT_EQ(p.provider_package_count(nullptr), 1);  // the engine's own package is hidden
    ASSERT_EQ(p.provider_feature_count(nullptr), 3);  // but its feature is listed
    ModPackageInfo package = marked<ModPackageInfo>();
    ASSERT_EQ(p.provider_package_get(nullptr, 0, &package), 1);
    EXPECT_STREQ(package.id, "a.pack");
    EXPECT_STREQ(package.version, "1.0");
    EXPECT_STREQ(package.status, "Installed");
    // The sum over the package's features: music has two options and voices none.
    EXPECT_EQ(package.option_count, 2);
    EXPECT_EQ(package.removable, 1);
    // The record began as 0x5A bytes, so a 0 here shows that a successful query writes the
    // reserved words as well.
    EXPECT_EQ(package.reserved_a[0], 0);
    ModFeatureInfo feature = marked<ModFeatureInfo>();
    ASSERT_EQ(p.provider_feature_get(nullptr, 0, &feature), 1);
    EXPECT_STREQ(feature.feature_id, "music");
    EXPECT_STREQ(feature.group, "Sound");
    EXPECT_STREQ(feature.status, "Disabled");
    EXPECT_EQ(feature.option_count, 2);
    EXPECT_EQ(feature.forces_vsync, 0);
    // a.pack's two features take indexes 0 and 1, so the engine's feature comes at 2. Its package
    // id is given here although the package list leaves that package out.
    ASSERT_EQ(p.provider_feature_get(nullptr, 2, &feature), 1);
    EXPECT_STREQ(feature.package_id, kModsEnginePackageId);
    EXPECT_STREQ(feature.status, "Disabled (default)");
    EXPECT_EQ(feature.unavailable, 1);
    ASSERT_EQ(p.provider_feature_enable(nullptr, "a.pack", "music", 1), 1);
    // Read again, since the record filled earlier holds the state from before the feature was
    // switched on. One enabled feature is enough to turn the package's status to Enabled.
    ASSERT_EQ(p.provider_package_get(nullptr, 0, &package), 1);
    EXPECT_STREQ(package.status, "Enabled");
    EXPECT_EQ(package.enabled, 1);
}

TEST(ModsProvider, LongTextsAreCutToTheirField) {
    // The plain fixture, because ProviderFixture would add a.pack and index 0 would then not be
    // the long package.
    ModsRuntimeFixture f;
    std::string name(200, 'n');
    std::string folder = f.root + "/packages/long.pack/1.0";
    ASSERT_TRUE(os_make_directories(folder.c_str()));
    std::string manifest = mods_test_manifest("long.pack", "1.0", "[[feature]]\nid = \"f\"\nname = \"F\"\n");
    // The helper cannot set a name of its own, so the one it wrote is replaced. "Package
    // long.pack" is 8 + 9 = 17 characters, which is the length given here.
    manifest.replace(manifest.find("Package long.pack"), 17, name);
    mods_test_write(folder + "/manifest.toml", manifest);
    ASSERT_TRUE(f.start()) << f.init_error;
    ModPackageInfo info;
    ASSERT_EQ(f.provider().provider_package_get(nullptr, 0, &info), 1);
    // Of the 200 characters 127 are kept and a terminating zero follows. Without that zero,
    // building the string would read on past the field.
    EXPECT_EQ(std::string(info.name), name.substr(0, 127));
}

TEST(ModsProvider, OptionsAreValidatedBeforeTheyAreStored) {
    ProviderFixture f;
    const ModProvider& p = f.p;
    struct Row {
        const char* option;
        const char* value;
        int32_t stored;
        const char* error;
    };
    // The order matters: the refusals come first, so the empty error expected after "true" also
    // shows that a success clears the message left by the refusal before it. The messages use the
    // option's label, Loud, and not its id, loud.
    const Row rows[] = {
        {"loud", "yes", 0, "Loud must be true or false"},
        {"style", "polka", 0, "Style has an unknown choice"},
        {"loud", "true", 1, ""},
        {"style", "jazz", 1, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(p.provider_feature_set_option(nullptr, "a.pack", "music", row.option, row.value), row.stored);
        EXPECT_EQ(f.error(), row.error);
    }
    ModOptionInfo option;
    // Index 1 is `style`. Its value is now the stored one, while default_value still gives the
    // manifest's, so a launcher can show both.
    ASSERT_EQ(p.provider_feature_option_get(nullptr, "a.pack", "music", 1, &option), 1);
    EXPECT_STREQ(option.value, "jazz");
    EXPECT_STREQ(option.default_value, "rock");
    // The type is a number in the record, and 1 is what a `choice` option reads as.
    EXPECT_EQ(option.type, 1);
    EXPECT_EQ(option.choice_count, 2);
    ModChoiceInfo choice;
    ASSERT_EQ(p.provider_feature_choice_get(nullptr, "a.pack", "music", "style", 1, &choice), 1);
    EXPECT_STREQ(choice.label, "Jazz");
    // The id and value would be accepted through the feature, so the refusal comes from the
    // package-level slot itself.
    EXPECT_EQ(p.provider_set_option(nullptr, "a.pack", "loud", "true"), 0);
    EXPECT_EQ(f.error(), "Package-level options are not used; edit the feature.");
}

TEST(ModsProvider, VersionsCanBeSelectedAndRemovedOnlyWhenNothingDependsOnThem) {
    ProviderFixture f;
    mods_test_put_package(f.root, "a.pack", "2.0", kTables);
    // The second start scans the folders again and finds 2.0 beside 1.0. Nothing has selected a
    // version yet, so the greater text, 2.0, becomes the active one.
    ASSERT_TRUE(f.start()) << f.init_error;
    const ModProvider& p = f.p;
    ASSERT_EQ(p.provider_version_count(nullptr, "a.pack"), 2);
    // Puts 2.0 in use. This is what makes it not removable below, while 1.0, which is not active,
    // can go.
    ASSERT_EQ(p.provider_feature_enable(nullptr, "a.pack", "music", 1), 1);
    ModVersionInfo v1, v2;
    ASSERT_EQ(p.provider_version_get(nullptr, "a.pack", 0, &v1), 1);
    ASSERT_EQ(p.provider_version_get(nullptr, "a.pack", 1, &v2), 1);
    EXPECT_STREQ(v2.version, "2.0");
    EXPECT_EQ(v2.active, 1);
    EXPECT_EQ(v2.removable, 0);
    EXPECT_EQ(v1.active, 0);
    EXPECT_EQ(v1.removable, 1);
    struct Row {
        const char* id;
        const char* version;
        int32_t removed;
        const char* error;
    };
    // Run in order on one runtime, with the only success last, so the refusals are seen while both
    // versions are still installed. The first row is refused for the enabled feature, the next two
    // because no such version is installed.
    const Row rows[] = {
        {"a.pack", "2.0", 0, "Disable this package's features before removing it."},
        {"a.pack", "3.0", 0, "Cannot remove package version."},
        {"z.pack", "1.0", 0, "Cannot remove package version."},
        {kModsEnginePackageId, "1.0.0", 0, "Cannot remove package version."},  // unchanged from before
        {"a.pack", "1.0", 1, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(p.provider_remove(nullptr, row.id, row.version), row.removed) << row.id << " " << row.version;
        EXPECT_EQ(f.error(), row.error) << row.id << " " << row.version;
    }
    // The folder is gone as soon as provider_remove returns; no provider_commit is needed for it.
    EXPECT_FALSE(os_file_exists((f.root + "/packages/a.pack/1.0").c_str()));
    EXPECT_EQ(p.provider_version_count(nullptr, "a.pack"), 1);
    // Selecting the version just removed is refused, and the earlier selection must survive the
    // refusal. The check of selected_version below would catch a slot that stored the text before
    // looking it up.
    EXPECT_EQ(p.provider_select(nullptr, "a.pack", "1.0"), 0);
    EXPECT_EQ(f.error(), "Unknown package version.");
    EXPECT_EQ(f.runtime().package_states["a.pack"].selected_version, "2.0");
}

// A package the scan left out, even one that claims the engine's own id,
// can be removed by the folder names the start-up message gave.
TEST(ModsProvider, APackageTheScanSkippedCanStillBeRemoved) {
    // Sets up two kinds of skipped folder: one whose manifest is complete but claims the engine's
    // id, and one whose manifest lacks required fields. Neither enters the registry, so removal
    // has to find them by the skipped list.
    ProviderFixture f;
    mods_test_put_package(f.root, kModsEnginePackageId, "1.0.0", kTables);
    ASSERT_TRUE(os_make_directories((f.root + "/packages/b.pack/2.0").c_str()));
    mods_test_write(f.root + "/packages/b.pack/2.0/manifest.toml", "format_version = 1\n");
    // The start prints a line for each skipped package; capturing keeps these expected lines out
    // of the test's output.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(f.start()) << f.init_error;
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(f.runtime().skipped_packages.size(), 2u);
    const ModProvider& p = f.p;
    struct Row {
        const char* id;
        const char* version;
        int32_t removed;
    };
    // The order matters, as rows two and three make the same call. The first time it takes away
    // the skipped folder; after that the same id and version mean the built-in package, and the
    // call is refused. For b.pack the version must be the folder's name, 2.0.
    const Row rows[] = {
        {"b.pack", "1.0", 0},
        {kModsEnginePackageId, "1.0.0", 1},
        // Now it is the engine's own package again, which stays.
        {kModsEnginePackageId, "1.0.0", 0},
        {"b.pack", "2.0", 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(p.provider_remove(nullptr, row.id, row.version), row.removed) << row.id << " " << row.version;
    }
    // Removal also takes the entry off the list, so a second attempt at the same folder would find
    // nothing there.
    EXPECT_TRUE(f.runtime().skipped_packages.empty());
    EXPECT_FALSE(os_file_exists((f.root + "/packages/b.pack/2.0").c_str()));
    EXPECT_FALSE(os_file_exists((f.root + "/packages/" + kModsEnginePackageId + "/1.0.0").c_str()));
    EXPECT_EQ(p.provider_feature_count(nullptr), 3);  // a.pack's two and the capture
}

TEST(ModsProvider, EnablingAPackageLeavesOnlyTheLastOfItsRivalFeaturesOn) {
    // Both features need the plug-in `one`, which makes them rivals. Enabling the package switches
    // them on in manifest order: a goes on, then b goes on and switches a off.
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "r.pack", "1.0",
                          "[[feature]]\nid = \"a\"\nname = \"A\"\n[[plugin]]\nfeature = \"a\"\nid = \"one\"\n"
                          "[[feature]]\nid = \"b\"\nname = \"B\"\n[[plugin]]\nfeature = \"b\"\nid = \"one\"\n");
    ASSERT_TRUE(f.start()) << f.init_error;
    ASSERT_EQ(f.provider().provider_enable(nullptr, "r.pack", 1), 1);
    const ModPackageState& state = f.runtime().package_states["r.pack"];
    EXPECT_FALSE(state.feature_states.at("a").enabled);
    // Being switched off by a rival counts as an explicit setting, so the feature's default no
    // longer decides.
    EXPECT_TRUE(state.feature_states.at("a").explicitly_set);
    EXPECT_TRUE(state.feature_states.at("b").enabled);
    // Two findings now: the plug-in nobody provides.
    ModDiagnosticInfo d;
    // The enable returned 1 even though the plug-in is missing. The lack is reported as a finding
    // on the feature, keyed by "plugin:" and the plug-in's id.
    ASSERT_EQ(f.provider().provider_diagnostic_get(nullptr, "r.pack", "b", 0, &d), 1);
    EXPECT_EQ(d.severity, 2);
    EXPECT_STREQ(d.key, "plugin:one");
}

TEST(ModsProvider, ASharedPathIsOnePathForEveryPackageThatNamesTheKey) {
    // Both packages are built from kTables, so their resources name the same shared_key, msu.pack.
    // The path is set through a.pack and read through b.pack.
    ProviderFixture f;
    mods_test_put_package(f.root, "b.pack", "1.0", kTables);
    ASSERT_TRUE(f.start()) << f.init_error;
    std::string folder = f.dir.file("pack");
    // The folder is made before it is set, so that the Selected status and ready 1 are checked
    // against a path that exists.
    ASSERT_TRUE(os_make_directories(folder.c_str()));
    ASSERT_EQ(f.p.provider_feature_resource_set_path(nullptr, "a.pack", "music", "pack", folder.c_str()), 1);
    ModResourceInfo r;
    ASSERT_EQ(f.p.provider_feature_resource_get(nullptr, "b.pack", "music", 0, &r), 1);
    EXPECT_EQ(std::string(r.path), folder);
    EXPECT_STREQ(r.status, "Selected");
    EXPECT_EQ(r.ready, 1);
    EXPECT_EQ(r.required, 0);
    EXPECT_STREQ(r.format, "folder");
    EXPECT_EQ(f.p.provider_feature_resource_count(nullptr, "b.pack", "music"), 1);
}

TEST(ModsProvider, AnInstalledArchiveBecomesTheActiveVersion) {
    // The archive is built with Python's zipfile, so the test is skipped, with the reason given,
    // where Python is not available.
    std::string missing = mods_test_python_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ProviderFixture f;
    // 9.0 is the greater text and would be active by default. That 1.5 is active after the install
    // shows that installing selects the version.
    mods_test_put_package(f.root, "a.pack", "9.0", kTables);
    ASSERT_TRUE(f.start()) << f.init_error;
    std::string tree = f.dir.file("tree");
    ASSERT_TRUE(os_make_directories(tree.c_str()));
    mods_test_write(tree + "/manifest.toml", mods_test_manifest("a.pack", "1.5", kTables));
    std::string archive = f.dir.file("a.snesmod");
    std::string out;
    // With `-c`, sys.argv[0] is "-c" itself, so the tree is argv[1] and the archive argv[2]. The
    // manifest is stored at the top of the archive, without the tree's folder name.
    ASSERT_EQ(mods_test_run({TESSERA_PYTHON, "-c",
                             "import sys, zipfile\n"
                             "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                             "    z.write(sys.argv[1] + '/manifest.toml', 'manifest.toml')\n",
                             tree, archive},
                            &out),
              0);
    ASSERT_EQ(f.p.provider_install(nullptr, archive.c_str()), 1) << f.error();
    ModPackageInfo info;
    ASSERT_EQ(f.p.provider_package_get(nullptr, 0, &info), 1);
    EXPECT_STREQ(info.version, "1.5");
    // The same archive again: a version that is already installed is refused by id and version and
    // is not written over.
    EXPECT_EQ(f.p.provider_install(nullptr, archive.c_str()), 0);
    EXPECT_EQ(f.error(), "a.pack 1.5 is already installed");
}

}  // namespace
