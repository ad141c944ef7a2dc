// The plan check's findings and the status of a chosen resource path.
#include "modding/mods_diagnostics.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <stdexcept>

#include "modding/mods_hooks.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "runtime/exec/variant_registry.h"
#include "tests/modding/mods_runtime_fixture.h"
#include "tests/modding/mods_test_files.h"

namespace {

// Makes the opening table of a manifest. Callers append resource, plug-in or variant tables that
// refer to the same id, so the text ends with a newline.
std::string feature_table(const char* id, bool on) {
    return std::string("[[feature]]\nid = \"") + id + "\"\nname = \"Feature " + id + "\"\ndefault_enabled = " +
           (on ? "true" : "false") + "\n";
}

// Writes one line for each finding, in the order of the list, so a comparison with the expected
// text also fixes the order. The part after the angle brackets appears only when a second package
// is involved.
std::string findings_text(const ModDiagnostics& d) {
    std::string text;
    for (const ModDiagnostic& x : d.diagnostics) {
        text += x.package_id + "/" + x.feature_id + " " + x.key + " " + x.message;
        if (!x.other_package_id.empty()) text += " <> " + x.other_package_id + "/" + x.other_feature_id;
        text += "\n";
    }
    return text;
}

// The plan check needs only an entry in the table and these tests never activate a plug-in, so the
// body can stay empty.
void trusted_entry() {}

TEST(ModsDiagnostics, EveryFindingNamesItsFeatureAndBlocksThePlan) {
    const std::string music_on = feature_table("music", true);
    struct Row {
        const char* name;
        // Writes the row's packages under the given root. It has to run before the fixture starts,
        // because the packages are read at the start.
        std::function<void(const std::string& root)> setup;
        std::string findings;
    };
    const Row rows[] = {
        {"nothing enabled", [&](const std::string& r) { mods_test_put_package(r, "a.pack", "1.0", feature_table("music", false)); },
         ""},
        {"a feature for another game skips its resources and plug-ins",
         [&](const std::string& r) {
             // The plug-in named here is not provided either, as in the next row, yet only the
             // target finding is expected. A feature for the wrong game is therefore not examined
             // any further.
             mods_test_put_package(r, "a.pack", "1.0",
                                   music_on + "[[resource]]\nfeature = \"music\"\nid = \"pack\"\nlabel = \"Pack\"\n"
                                              "[[plugin]]\nfeature = \"music\"\nid = \"sound.core\"\n",
                                   "other-game");
         },
         "a.pack/music target:demo This feature does not support the selected stock ROM.\n"},
        {"a plug-in the executable does not provide",
         [&](const std::string& r) {
             mods_test_put_package(r, "a.pack", "1.0", music_on + "[[plugin]]\nfeature = \"music\"\nid = \"sound.core\"\n");
         },
         "a.pack/music plugin:sound.core The executable does not provide this trusted plugin.\n"},
        {"two packages claim one plug-in nobody provides",
         [&](const std::string& r) {
             // Both packages ask for the same missing plug-in. Each gets the finding that it is
             // not provided, and no conflict is reported between them.
             for (const char* id : {"a.pack", "b.pack"})
                 mods_test_put_package(r, id, "1.0", music_on + "[[plugin]]\nfeature = \"music\"\nid = \"sound.core\"\n");
         },
         "a.pack/music plugin:sound.core The executable does not provide this trusted plugin.\n"
         "b.pack/music plugin:sound.core The executable does not provide this trusted plugin.\n"},
        {"two packages claim one trusted plug-in",
         [&](const std::string& r) {
             // The clash is reported from both sides, so the launcher can mark either feature. The
             // second claimant comes first, since the clash only shows when b.pack is reached.
             for (const char* id : {"a.pack", "b.pack"})
                 mods_test_put_package(r, id, "1.0", music_on + "[[plugin]]\nfeature = \"music\"\nid = \"trusted.one\"\n");
         },
         "b.pack/music plugin:trusted.one Two enabled features claim the same trusted plugin. <> a.pack/music\n"
         "a.pack/music plugin:trusted.one Two enabled features claim the same trusted plugin. <> b.pack/music\n"},
        {"an optional resource with a wrong path blocks nothing",
         [&](const std::string& r) {
             // No path is chosen at all, and required = false is enough to keep the list empty.
             mods_test_put_package(r, "a.pack", "1.0",
                                   music_on + "[[resource]]\nfeature = \"music\"\nid = \"pack\"\nlabel = \"Pack\"\n"
                                              "required = false\n");
         },
         ""},
        {"a required resource without a path",
         [&](const std::string& r) {
             // The table does not say whether the resource is required, and the finding shows that
             // it then counts as required. The folder format decides the wording of the request.
             mods_test_put_package(r, "a.pack", "1.0",
                                   music_on + "[[resource]]\nfeature = \"music\"\nid = \"pack\"\nlabel = \"Pack\"\n"
                                              "format = \"folder\"\n");
         },
         "a.pack/music resource:pack Required: select a folder\n"},
        {"a variant id too long for the registry",
         [&](const std::string& r) {
             // An id of 64 characters is already too long. The plan check catches it, so it cannot
             // reach the registry cut short.
             mods_test_put_package(r, "a.pack", "1.0",
                                   music_on + "[[variant]]\nfeature = \"music\"\nid = \"" + std::string(64, 'v') +
                                       "\"\nmodule = \"main\"\n");
         },
         "a.pack/music variant:" + std::string(64, 'v') +
             " This variant id is longer than the game's variant registry holds.\n"},
        {"one variant id in two packages, one of them off",
         [&](const std::string& r) {
             // The package with the feature switched off still holds the variant id, so the clash
             // counts. The finding goes to b.pack alone, because only its feature is enabled.
             mods_test_put_package(r, "a.pack", "1.0",
                                   feature_table("music", false) +
                                       "[[variant]]\nfeature = \"music\"\nid = \"remix\"\nmodule = \"main\"\n");
             mods_test_put_package(r, "b.pack", "1.0",
                                   music_on + "[[variant]]\nfeature = \"music\"\nid = \"remix\"\nmodule = \"main\"\n");
         },
         "b.pack/music variant:remix Another package or the game already uses this variant id.\n"},
    };
    // Provided for all rows, but only the row with trusted.one uses it. The rows about missing
    // plug-ins ask for sound.core, which is never put in the table.
    mods_trusted_plugins()["trusted.one"] = trusted_entry;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row keeps the packages and states of one row out of the next.
        ModsRuntimeFixture f;
        row.setup(f.root);
        ASSERT_TRUE(f.start()) << f.init_error;
        ModDiagnostics d = mods_build_diagnostics(f.runtime());
        EXPECT_EQ(findings_text(d), row.findings);
        // The plan may be good only when the list is empty, so both must agree in every row.
        EXPECT_EQ(d.ok, row.findings.empty());
    }
    mods_trusted_plugins().clear();
}

TEST(ModsDiagnostics, TrustedPluginsOfEnabledFeaturesAreBoundInIdOrder) {
    ModsRuntimeFixture f;
    // Both the table and the manifest name z.plugin first. The expected order, a before z, can
    // therefore come only from sorting by id and not from the order in which they were given.
    mods_trusted_plugins()["z.plugin"] = trusted_entry;
    mods_trusted_plugins()["a.plugin"] = trusted_entry;
    mods_test_put_package(f.root, "a.pack", "1.0",
                          feature_table("music", true) + "[[plugin]]\nfeature = \"music\"\nid = \"z.plugin\"\n" +
                              "[[plugin]]\nfeature = \"music\"\nid = \"a.plugin\"\n");
    ASSERT_TRUE(f.start()) << f.init_error;
    ModDiagnostics d = mods_build_diagnostics(f.runtime());
    // Cleared before the first check, because a failing ASSERT leaves the test at once and would
    // let the entries leak into later ones.
    mods_trusted_plugins().clear();
    EXPECT_TRUE(d.ok) << findings_text(d);
    ASSERT_EQ(d.bindings.size(), 2u);
    EXPECT_EQ(d.bindings[0].plugin_id, "a.plugin");
    EXPECT_EQ(d.bindings[1].plugin_id, "z.plugin");
    EXPECT_EQ(d.bindings[1].feature_id, "music");
}

TEST(ModsDiagnostics, TheEngineFeatureNeverYieldsAFinding) {
    ModsRuntimeFixture f;
    ASSERT_TRUE(f.start()) << f.init_error;
    // No package was written for this test, so the engine package is there without any file of its
    // own in the packages folder.
    const ModPackage& engine = f.package(kModsEnginePackageId);
    // The state is changed directly instead of through the provider. Marking it as explicitly set
    // makes it look like a user's choice, the strongest case for a finding if the engine were
    // checked like other packages.
    ModFeatureState& state = f.runtime().feature_state(engine, "capture");
    state.enabled = true;
    state.explicitly_set = true;
    ModDiagnostics d = mods_build_diagnostics(f.runtime());
    EXPECT_TRUE(d.ok) << findings_text(d);
}

// Resource records as a manifest would give them.
ModResource resource(const char* format, bool required, int64_t size = 0) {
    // No digest is filled in, so the status depends on path, type and size until a caller adds
    // one. A size of 0 means that the size is not checked: the 12-byte file passes in the rows
    // that leave it out.
    ModResource r;
    r.feature = "music";
    r.id = "res";
    r.label = "Resource";
    r.format = format;
    r.required = required;
    r.size = size;
    return r;
}

TEST(ModsResourceStatus, EachChosenPathGetsExactlyOneStatus) {
    TempDir dir;
    // The content is exactly 12 bytes long, and the size rows below use 13 for a mismatch and 12
    // for a match.
    std::string file = dir.file("pack.bin");
    mods_test_write(file, "twelve bytes");
    std::string folder = dir.file("pack");
    ASSERT_TRUE(os_make_directories(folder.c_str()));
    uint8_t digest[20];
    char sha1[41];
    sha1_digest("twelve bytes", 12, digest);
    hex_lower(digest, 20, sha1);
    ModPackage package;
    package.package_dir = dir.path;
    struct Row {
        const char* name;
        ModResource res;
        std::string path;
        bool ready;
        const char* status;
    };
    // Works on its own copy of the record. It also overwrites the format, so a row that needs one
    // has to pass it here and not to resource().
    auto with_sha1 = [](ModResource r, const std::string& sha1_text, const char* format = "") {
        r.normalized_sha1 = sha1_text;
        r.format = format;
        return r;
    };
    // In each row a single property decides the status. Optional affects only the case without a
    // path: once a path is chosen, a missing file is not ready even for an optional resource. The
    // n64 row uses the same wrong digest as the row above it but is ready, because the comparison
    // is skipped for that format and the status says so.
    const Row rows[] = {
        {"optional, none", resource("", false), "", true, "Not selected"},
        {"required folder, none", resource("folder", true), "", false, "Required: select a folder"},
        {"required directory, none", resource("directory", true), "", false, "Required: select a folder"},
        {"required file, none", resource("", true), "", false, "Required: select a file"},
        {"folder that is a file", resource("folder", true), file, false, "Folder not found"},
        {"file that is a folder", resource("", true), folder, false, "File not found"},
        {"missing file, optional", resource("", false), dir.file("none"), false, "File not found"},
        {"size that differs", resource("", true, 13), file, false, "File size does not match"},
        {"size that fits", resource("", true, 12), file, true, "Selected"},
        {"a folder", resource("folder", true), folder, true, "Selected"},
        {"a path inside the package", resource("", true), "pack.bin", true, "Selected"},
        {"a path out of the package", resource("", true), "../pack.bin", false,
         "The path leads out of the package folder"},
        {"a matching sha1", with_sha1(resource("", true), sha1), file, true, "Selected; identity verified"},
        {"another sha1", with_sha1(resource("", true), std::string(40, '0')), file, false,
         "Wrong file: its identity does not match"},
        {"an n64 image is not normalised here", with_sha1(resource("", true), std::string(40, '0'), "n64"), file,
         true, "Selected (not verified)"},
    };
    for (const Row& row : rows) {
        // A fresh marker for each row shows that a status is written in every case, whether the
        // resource is ready or not.
        std::string status = "unset";
        EXPECT_EQ(mods_resource_status(package, row.res, row.path, &status), row.ready) << row.name;
        EXPECT_EQ(status, row.status) << row.name;
    }
}

// The explainer is a plain function pointer with no place for context, so the call counter has to
// be static. The answer is written within the given capacity, and returning 1 says that there is
// an explanation.
struct ExplainCount {
    static int calls;
    static int32_t explain(const char*, const KnownDump*, int32_t, const char*, char* text, size_t capacity) {
        calls++;
        snprintf(text, capacity, "That is the other region's dump.");
        return 1;
    }
};
int ExplainCount::calls = 0;

// Sets access and write time to a whole second, so two separate writes can be given exactly the
// same time. The function returns nothing because ASSERT can only be used in a void function.
void set_mtime(const std::string& path, time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ModsResourceStatus, AStockRomIsHashedOncePerFileVersionAndExplainedPerCatalogue) {
    TempDir dir;
    std::string rom = dir.file("game.sfc");
    std::string good(4096, 'g');
    uint8_t digest[32];
    char hex[65];
    sha256_digest(good.data(), good.size(), digest);
    hex_lower(digest, 32, hex);
    mods_test_write(rom, good);
    // A fixed time is needed from the start, since the next step has to reproduce it exactly after
    // changing the content.
    set_mtime(rom, 1000000);
    ModPackage package;
    ModResource r = resource("", true);
    r.normalized_sha256 = hex;
    std::string status;
    EXPECT_TRUE(mods_resource_status(package, r, rom, &status));
    EXPECT_EQ(status, "ROM verified");
    // Same size and write time: the cached digest stands.
    mods_test_write(rom, std::string(4096, 'b'));
    // The write above changed the file's time, so it is put back afterwards. The content no longer
    // fits the digest, and still the answer is true, because size and time are all that is
    // compared with the cached entry.
    set_mtime(rom, 1000000);
    EXPECT_TRUE(mods_resource_status(package, r, rom, &status));
    // A new write time makes it look again.
    set_mtime(rom, 2000000);
    // The counter is static and keeps its value between uses, so it is set to zero before the
    // calls that are counted.
    ExplainCount::calls = 0;
    mods_set_rom_explainer(ExplainCount::explain);
    EXPECT_FALSE(mods_resource_status(package, r, rom, &status));
    EXPECT_EQ(status, "That is the other region's dump.");
    // The second look at the same file gives the same refusal without asking the explainer again,
    // so the count stays at 1.
    EXPECT_FALSE(mods_resource_status(package, r, rom, &status));
    EXPECT_EQ(ExplainCount::calls, 1);
    // Setting a catalogue, even an empty one, discards the stored explanation, because the answer
    // may depend on the catalogue. The next call asks again and the count becomes 2.
    snes_mod_runtime_set_rom_catalog_c(nullptr, 0);
    EXPECT_FALSE(mods_resource_status(package, r, rom, &status));
    EXPECT_EQ(ExplainCount::calls, 2);
    // Without a status wanted nothing is explained.
    EXPECT_FALSE(mods_resource_status(package, r, rom, nullptr));
    EXPECT_EQ(ExplainCount::calls, 2);
    // With the explainer taken away, a wrong ROM gets the general message. This also keeps the
    // test's function from staying registered for later tests.
    mods_set_rom_explainer(nullptr);
    r.normalized_sha256 = std::string(64, 'a');
    EXPECT_FALSE(mods_resource_status(package, r, rom, &status));
    EXPECT_EQ(status, "Wrong ROM: select the original supported version");
}

TEST(ModsResourceStatus, ARomOverSixtyFourMebibytesIsRefusedUnread) {
    TempDir dir;
    std::string rom = dir.file("huge.sfc");
    FILE* f = fopen(rom.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Extends the empty file to 67108865 bytes, one more than 64 MiB, without writing any data.
    ASSERT_EQ(ftruncate(fileno(f), (64 << 20) + 1), 0);
    fclose(f);
    ModPackage package;
    ModResource r = resource("", true);
    r.normalized_sha256 = std::string(64, 'a');
    std::string status;
    EXPECT_FALSE(mods_resource_status(package, r, rom, &status));
    // The digest would not match either, but that would give the message for a wrong ROM. Getting
    // the size message shows that the size is checked first.
    EXPECT_EQ(status, "ROM size is invalid");
}

}  // namespace
