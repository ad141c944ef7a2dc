// state.toml: the text the writer makes, what the reader takes from damaged
// or odd files, and the replacement that never leaves a partial file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "modding/mods_commit.h"
#include "modding/mods_runtime.h"
#include "runtime/common/os.h"
#include "tests/modding/mods_runtime_fixture.h"
#include "tests/modding/mods_test_files.h"

namespace {

const char kTable[] =
    "[[feature]]\nid = \"music\"\nname = \"Music\"\n"
    "[[option]]\nfeature = \"music\"\nid = \"volume\"\nlabel = \"Volume\"\ntype = \"integer\"\ndefault = 5\n"
    "min = 0\nmax = 1000000\n"
    "[[resource]]\nfeature = \"music\"\nid = \"pack\"\nlabel = \"Pack\"\nrequired = false\n"
    "[[feature]]\nid = \"voices\"\nname = \"Voices\"\n"
    "[[resource]]\nfeature = \"voices\"\nid = \"pack\"\nlabel = \"Voice pack\"\nrequired = false\n";

// What the reader kept, as the writer would put it.
std::string reread(ModRuntime& runtime, const std::string& text) {
    mods_state_parse(runtime, text);
    return mods_state_text(runtime);
}

TEST(ModsStateFile, TheWriterListsEveryChoiceInKeyOrderAndEscapesTexts) {
    ModRuntime runtime;
    runtime.shared_resource_paths["z.key"] = "/z";
    runtime.shared_resource_paths["a.key"] = "C:\\packs\\\"msu\"";
    ModPackageState& b = runtime.package_states["b.pack"];
    b.selected_version = "2.0";
    ModFeatureState& music = b.feature_states["music"];
    music.enabled = true;
    music.option_values["volume"] = "line\nfeed\r\ttab";
    music.resource_paths["pack"] = "/p";
    music.resource_paths["cleared"] = "";
    runtime.package_states["a.pack"].feature_states["off"];
    EXPECT_EQ(mods_state_text(runtime),
              "format_version = 1\n"
              "\n[[shared_resource]]\nid = \"a.key\"\npath = \"C:\\\\packs\\\\\\\"msu\\\"\"\n"
              "\n[[shared_resource]]\nid = \"z.key\"\npath = \"/z\"\n"
              "\n[[package]]\nid = \"a.pack\"\nversion = \"\"\n"
              "\n[[package]]\nid = \"b.pack\"\nversion = \"2.0\"\n"
              "\n[[feature]]\npackage_id = \"a.pack\"\nid = \"off\"\nenabled = false\n"
              "\n[[feature]]\npackage_id = \"b.pack\"\nid = \"music\"\nenabled = true\n"
              "\n[feature.values]\nvolume = \"line\\nfeed\\r\\ttab\"\n"
              "\n[[resource]]\npackage_id = \"b.pack\"\nfeature_id = \"music\"\nid = \"pack\"\npath = \"/p\"\n");
    // Read back, every text is what it was and every written feature counts
    // as set by the player.
    ModRuntime back;
    mods_state_parse(back, mods_state_text(runtime));
    EXPECT_EQ(back.shared_resource_paths, runtime.shared_resource_paths);
    EXPECT_EQ(back.package_states["b.pack"].feature_states["music"].option_values, music.option_values);
    EXPECT_TRUE(back.package_states["a.pack"].feature_states["off"].explicitly_set);
    EXPECT_EQ(mods_state_text(back), mods_state_text(runtime));
}

TEST(ModsStateFile, TheReaderSkipsWhatItCannotPlaceWithoutComplaint) {
    const std::string head = "format_version = 1\n";
    const std::string feature = "\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\n";
    const std::string feature_out = head + "\n[[package]]\nid = \"p\"\nversion = \"\"\n" + feature;
    struct Row {
        const char* name;
        std::string text;
        std::string kept;
    };
    const Row rows[] = {
        {"nothing", "", head},
        {"comments only, any version", "# just this\nformat_version = 99\n  # and this\n", head},
        {"a feature", feature, feature_out},
        {"a quoted true is no flag", "[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = \"true\"\n",
         head + "\n[[package]]\nid = \"p\"\nversion = \"\"\n\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = false\n"},
        {"blanks inside a header: the keys stay with the section before",
         feature + "[[ package ]]\nid = \"q\"\n",
         head + "\n[[package]]\nid = \"p\"\nversion = \"\"\n\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\n" +
             "\n[[feature]]\npackage_id = \"p\"\nid = \"q\"\nenabled = false\n"},
        {"a version before its id", "[[package]]\nversion = \"1.0\"\nid = \"p\"\n",
         head + "\n[[package]]\nid = \"p\"\nversion = \"\"\n"},
        {"values of a feature without a package", "[[feature]]\nid = \"f\"\n[feature.values]\nvolume = \"3\"\n", head},
        {"values belong to the feature before them", feature + "[feature.values]\nvolume = \"3\" # loud\nbad = 3\n",
         feature_out + "\n[feature.values]\nvolume = \"3\"\n"},
        {"a resource without its feature and no installed package",
         "[[resource]]\npackage_id = \"p\"\nid = \"pack\"\npath = \"/x\"\n",
         head + "\n[[package]]\nid = \"p\"\nversion = \"\"\n"},
        {"lines without = and unknown headers", "[[package]]\nid = \"p\"\nwhat\n[[other]]\nversion = \"2\"\n",
         head + "\n[[package]]\nid = \"p\"\nversion = \"2\"\n"},
        {"a shared path needs its key first", "[[shared_resource]]\npath = \"/a\"\nid = \"k\"\npath = \"/b\"\n",
         head + "\n[[shared_resource]]\nid = \"k\"\npath = \"/b\"\n"},
        {"a bad escape drops the value", "[[package]]\nid = \"p\"\nversion = \"a\\qb\"\n",
         head + "\n[[package]]\nid = \"p\"\nversion = \"\"\n"},
        {"carriage returns", "[[package]]\r\nid = \"p\"\r\nversion = \"1\"\r\n",
         head + "\n[[package]]\nid = \"p\"\nversion = \"1\"\n"},
    };
    for (const Row& row : rows) {
        ModRuntime runtime;
        EXPECT_EQ(reread(runtime, row.text), row.kept) << row.name;
    }
}

TEST(ModsStateFile, AResourceWithoutItsFeatureGoesToTheFirstFeatureThatDeclaresIt) {
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "x.pack", "1.0", kTable);
    mods_test_write(f.state_file(),
                    "[[resource]]\npackage_id = \"x.pack\"\nid = \"pack\"\npath = \"/packs/a\"\n"
                    "[[resource]]\npackage_id = \"x.pack\"\nid = \"nothing\"\npath = \"/packs/b\"\n");
    ASSERT_TRUE(f.start()) << f.init_error;
    ModPackageState& state = f.runtime().package_states["x.pack"];
    EXPECT_EQ(state.feature_states["music"].resource_paths["pack"], "/packs/a");
    EXPECT_EQ(state.feature_states["voices"].resource_paths.count("pack"), 0u);
    for (const auto& [id, feature] : state.feature_states) EXPECT_EQ(feature.resource_paths.count("nothing"), 0u);
}

TEST(ModsStateFile, CommitsWriteByteIdenticalFilesForUnchangedChoices) {
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "x.pack", "1.0", kTable);
    ASSERT_TRUE(f.start()) << f.init_error;
    ASSERT_EQ(f.provider().provider_feature_set_option(nullptr, "x.pack", "music", "volume", "7"), 1);
    ASSERT_TRUE(mods_commit("", nullptr)) << f.runtime().last_error;
    std::string first = mods_test_read(f.state_file());
    ASSERT_TRUE(mods_commit("", nullptr));
    EXPECT_EQ(mods_test_read(f.state_file()), first);
    EXPECT_FALSE(os_file_exists((f.state_file() + ".tmp").c_str()));
    // The next start reads back what was written.
    ASSERT_TRUE(f.start()) << f.init_error;
    EXPECT_EQ(mods_state_text(f.runtime()), first);
}

TEST(ModsStateFile, AFailedWriteRefusesTheCommitAndKeepsTheOldFile) {
    struct Row {
        const char* name;
        std::function<bool(ModsRuntimeFixture&)> sabotage;  // false: not possible here
        std::string message;
    };
    const Row rows[] = {
        {"the temporary name is taken by a folder",
         [](ModsRuntimeFixture& f) {
             return os_make_directories((f.state_file() + ".tmp/inside").c_str());
         },
         "cannot write mod state: "},
        {"the folder is read-only",
         [](ModsRuntimeFixture& f) {
             // Permissions do not stop the superuser.
             return geteuid() != 0 && chmod(f.root.c_str(), 0555) == 0;
         },
         "cannot write mod state: "},
        {"the file's name is a folder that cannot be replaced",
         [](ModsRuntimeFixture& f) {
             std::string old = mods_test_read(f.state_file());
             unlink(f.state_file().c_str());
             bool made = os_make_directories((f.state_file() + "/kept").c_str());
             mods_test_write(f.state_file() + "/kept/old", old);
             return made;
         },
         "cannot publish mod state: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModsRuntimeFixture f;
        mods_test_put_package(f.root, "x.pack", "1.0", kTable);
        ASSERT_TRUE(f.start()) << f.init_error;
        ASSERT_TRUE(mods_commit("", nullptr));
        if (!row.sabotage(f)) {
            chmod(f.root.c_str(), 0755);
            continue;
        }
        std::string before = mods_test_tree_digest(f.root);
        ASSERT_EQ(f.provider().provider_feature_enable(nullptr, "x.pack", "music", 1), 1);
        EXPECT_EQ(f.provider().provider_commit(nullptr, nullptr), 0);
        const char* error = f.provider().provider_error(nullptr);
        EXPECT_EQ(std::string(error).compare(0, row.message.size(), row.message), 0) << error;
        EXPECT_EQ(mods_test_tree_digest(f.root), before);
        chmod(f.root.c_str(), 0755);
    }
}

// The writer in a child that commits without pause, killed at random
// moments: state.toml is always one whole file the reader takes entirely.
TEST(ModsStateFile, KillingACommitNeverLeavesAPartialFile) {
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "x.pack", "1.0", kTable);
    ASSERT_TRUE(f.start()) << f.init_error;
    ASSERT_TRUE(mods_commit("", nullptr));
    for (int round = 0; round < 12; round++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!freopen("/dev/null", "w", stderr)) _exit(4);
            const ModProvider& p = f.provider();
            for (int n = 1;; n++) {
                // Long texts make the writes slow enough to be interrupted.
                p.provider_feature_resource_set_path(nullptr, "x.pack", "music", "pack",
                                                     ("/" + std::string(20000 + n % 997, 'a' + n % 26)).c_str());
                p.provider_feature_set_option(nullptr, "x.pack", "music", "volume", std::to_string(n % 1000).c_str());
                if (!p.provider_commit(nullptr, nullptr)) _exit(3);
            }
        }
        usleep(2000 + 3000 * round);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";
        std::string text = mods_test_read(f.state_file());
        ModRuntime back;
        mods_state_parse(back, text);
        EXPECT_EQ(mods_state_text(back), text) << "round " << round;
        EXPECT_EQ(text.compare(0, 19, "format_version = 1\n"), 0);
        const ModFeatureState& music = back.package_states["x.pack"].feature_states["music"];
        EXPECT_EQ(music.option_values.count("volume"), music.resource_paths.count("pack")) << "round " << round;
    }
}

}  // namespace
