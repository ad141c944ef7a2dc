// state.toml: the text the writer makes, what the reader takes from damaged
// or odd files, and the replacement that never leaves a partial file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "modding/mods_commit.h"
#include "modding/mods_runtime.h"
#include "runtime/common/os.h"
#include "tests/modding/mods_runtime_fixture.h"
#include "tests/modding/mods_test_files.h"
#include "tests/support/child_process.h"
#include "tests/support/file_faults.h"

namespace {

// Checks how the mod choices travel between memory and state.toml. The first tests work on plain
// text: mods_state_text turns a ModRuntime into the file's text and mods_state_parse fills a
// ModRuntime from it, so most checks write the parsed state out again and compare texts. The later
// tests run a whole start on a fixture folder, change choices through the provider, commit, and
// look at the file, its neighbours and the messages on stderr. Those tests install the table below
// as package x.pack; both of its features declare a resource with the id "pack", and neither is
// switched on by default. A test has to put its file in place before start(), because that is when
// the choices are read.
const char kTable[] =
    "[[feature]]\nid = \"music\"\nname = \"Music\"\n"
    "[[option]]\nfeature = \"music\"\nid = \"volume\"\nlabel = \"Volume\"\ntype = \"integer\"\ndefault = 5\n"
    "min = 0\nmax = 1000000\n"
    "[[resource]]\nfeature = \"music\"\nid = \"pack\"\nlabel = \"Pack\"\nrequired = false\n"
    "[[feature]]\nid = \"voices\"\nname = \"Voices\"\n"
    "[[resource]]\nfeature = \"voices\"\nid = \"pack\"\nlabel = \"Voice pack\"\nrequired = false\n";

// Entries go in out of order ("z.key" before "a.key", "b.pack" before "a.pack"), so the expected
// text proves that the output follows the keys and not the order of insertion. Packages are listed
// as one group before the features, and each feature is followed by its own values and resources.
TEST(ModsStateFile, TheWriterListsEveryChoiceInKeyOrderAndEscapesTexts) {
    ModRuntime runtime;
    runtime.shared_resource_paths["z.key"] = "/z";
    runtime.shared_resource_paths["a.key"] = "C:\\packs\\\"msu\"";
    ModPackageState& b = runtime.package_states["b.pack"];
    b.selected_version = "2.0";
    ModFeatureState& music = b.feature_states["music"];
    music.enabled = true;
    // Line feed, carriage return and tab would break a format read line by line, so they must
    // leave as the two-character escapes \n, \r and \t. The quotes and backslashes in "a.key"
    // above cover the other escapes.
    music.option_values["volume"] = "line\nfeed\r\ttab";
    music.resource_paths["pack"] = "/p";
    // An empty path means no path: the writer leaves this entry out, and the expected text holds
    // only "pack" for this feature.
    music.resource_paths["cleared"] = "";
    // Looking the feature up is enough to create it with its defaults. It is still written, as
    // enabled = false with an empty package version, so a state that merely exists counts as a
    // choice in the file.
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
    // Only the option values are compared as a map here. The resource paths would differ, since
    // the empty "cleared" entry was not written; the text comparison at the end covers the paths
    // that were.
    EXPECT_EQ(back.package_states["b.pack"].feature_states["music"].option_values, music.option_values);
    EXPECT_TRUE(back.package_states["a.pack"].feature_states["off"].explicitly_set);
    EXPECT_EQ(mods_state_text(back), mods_state_text(runtime));
}

// The reader takes every line it can place and skips the rest, one line at
// a time: a line that does not parse costs no other choice. Only a text
// that is not text (a zero byte) marks the file damaged.
TEST(ModsStateFile, TheReaderSkipsWhatItCannotPlaceAndNamesALineThatIsNotText) {
    const std::string head = "format_version = 1\n";
    const std::string feature = "\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\n";
    // A feature that names package "p" brings that package into being, so the rewritten text gains
    // a [[package]] entry with an empty version although the input had none.
    const std::string feature_out = head + "\n[[package]]\nid = \"p\"\nversion = \"\"\n" + feature;
    const std::string p_only = head + "\n[[package]]\nid = \"p\"\nversion = \"\"\n";
    // One input text, the text the writer makes from what was read, and the line expected to be
    // reported as damaged.
    struct Row {
        const char* name;
        std::string text;
        std::string kept;
        size_t damaged_line;  // 0: whole
    };
    // Keys act on the section and id that are current when their line is read. A version or path
    // that comes before its id is lost, while an unknown header changes nothing: after [[package]]
    // "p", the version = "2" under [[other]] still lands on "p". In the same way id = "q" after
    // "[[ package ]]" makes a second feature of "p". The zero-byte rows pass an explicit length
    // (19 + 4 + 1 = 24 in the first), because a std::string built from the bare literal would end
    // at the first zero.
    const Row rows[] = {
        {"nothing", "", head, 0},
        {"comments only, any version", "# just this\nformat_version = 99\n  # and this\n", head, 0},
        {"a feature", feature, feature_out, 0},
        {"blanks inside a header: the keys stay with the section before",
         feature + "[[ package ]]\nid = \"q\"\n",
         head + "\n[[package]]\nid = \"p\"\nversion = \"\"\n\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\n" +
             "\n[[feature]]\npackage_id = \"p\"\nid = \"q\"\nenabled = false\n",
         0},
        {"a version before its id", "[[package]]\nversion = \"1.0\"\nid = \"p\"\n", p_only, 0},
        {"values of a feature without a package", "[[feature]]\nid = \"f\"\n[feature.values]\nvolume = \"3\"\n", head,
         0},
        {"a resource without its feature and no installed package",
         "[[resource]]\npackage_id = \"p\"\nid = \"pack\"\npath = \"/x\"\n", p_only, 0},
        {"an unknown table and unknown keys", "[[package]]\nid = \"p\"\n[[other]]\nversion = \"2\"\ncolour = 3\n",
         head + "\n[[package]]\nid = \"p\"\nversion = \"2\"\n", 0},
        {"a shared path needs its key first", "[[shared_resource]]\npath = \"/a\"\nid = \"k\"\npath = \"/b\"\n",
         head + "\n[[shared_resource]]\nid = \"k\"\npath = \"/b\"\n", 0},
        {"carriage returns", "[[package]]\r\nid = \"p\"\r\nversion = \"1\"\r\n",
         head + "\n[[package]]\nid = \"p\"\nversion = \"1\"\n", 0},
        {"a line without =", "[[package]]\nid = \"p\"\nwhat\nversion = \"2\"\n",
         head + "\n[[package]]\nid = \"p\"\nversion = \"2\"\n", 0},
        {"a quoted true is no flag", "[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = \"true\"\n",
         head + "\n[[package]]\nid = \"p\"\nversion = \"\"\n\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = false\n",
         0},
        {"a flag that does not parse leaves the one before", feature + "enabled = False\n", feature_out, 0},
        {"a bad escape drops the value", "[[package]]\nid = \"p\"\nversion = \"a\\qb\"\n", p_only, 0},
        {"an unquoted option value", feature + "[feature.values]\nvolume = \"3\" # loud\nbad = 3\n",
         feature_out + "\n[feature.values]\nvolume = \"3\"\n", 0},
        {"a file cut inside a text", feature + "[[resource]]\npackage_id = \"p\"\nfeature_id = \"f\"\nid = \"r\"\npath = \"/ho",
         feature_out, 0},
        {"a version that is no number", "format_version = one\n", head, 0},
        {"zero bytes where a disk lost the data", std::string("format_version = 1\n\0\0\0\0\n", 24), head, 2},
        {"zero bytes inside a line", std::string("[[package]]\nid = \"p\0\"\n", 22), head + "\n[[package]]\nid = \"p" +
             std::string(1, '\0') + "\"\nversion = \"\"\n", 2},
    };
    for (const Row& row : rows) {
        ModRuntime runtime;
        // Starts at a value that no row expects, so a reader that forgot to store 0 for a whole
        // file would be noticed.
        size_t damaged_line = 99;
        EXPECT_EQ(mods_state_parse(runtime, row.text, &damaged_line), row.damaged_line == 0) << row.name;
        EXPECT_EQ(damaged_line, row.damaged_line) << row.name;
        // Checked for the damaged rows too: the parser itself keeps what it could place, even the
        // id with the zero byte in it. Throwing the choices of a damaged file away happens at the
        // start, not here.
        EXPECT_EQ(mods_state_text(runtime), row.kept) << row.name;
    }
}

// The lines a player wrote that a rewrite leaves out, each with its line:
// comments, unknown keys in every section, unknown tables; option ids of
// [feature.values] are any key.
TEST(ModsStateFile, TheReaderListsTheLinesARewriteLeavesOut) {
    const std::string text = "format_version = 1 # one\ncolour = 3\n[[package]]\nid = \"p\"\nname = \"x\"\n"
                             "[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabeld = true\n[feature.values]\n"
                             "anything = \"1\"\n[[resource]]\nkind = \"a\"\n[[shared_resource]]\nwhere = \"b\"\n"
                             "[other]\n  # an indented note\n"
                             "[[feature]]\n  enabled = False  # off\nid = f\njust words\n";
    ModRuntime runtime;
    std::vector<ModStateHandLine> lines;
    // Lines that are no choice do not make the file damaged, so the result is still true. The
    // damaged line is not asked for here, and null is accepted in its place.
    ASSERT_TRUE(mods_state_parse(runtime, text, nullptr, &lines));
    std::vector<std::string> seen;
    // A comment has an empty description, which is why "1 " and "17 " in the expected list end
    // after the number.
    for (const ModStateHandLine& l : lines) seen.push_back(std::to_string(l.line) + " " + l.unknown);
    EXPECT_EQ(seen, (std::vector<std::string>{"1 ", "2 unknown key 'colour'", "5 unknown key 'name'",
                                              "9 unknown key 'enabeld'", "13 unknown key 'kind'",
                                              "15 unknown key 'where'", "16 unknown table '[other]'", "17 ",
                                              "19 ", "19 'enabled = False' is not a choice; the line is skipped",
                                              "20 'id = f' is not a choice; the line is skipped",
                                              "21 'just words' is not a choice; the line is skipped"}));
    lines.clear();
    // The argument is built before the parse begins, so the runtime can take back its own text. An
    // empty list means the reader knows every line the writer made for this state; otherwise a
    // plain rewrite would look like a player's edit.
    ASSERT_TRUE(mods_state_parse(runtime, mods_state_text(runtime), nullptr, &lines));
    EXPECT_TRUE(lines.empty()) << "the writer made a line it does not keep";
}

// The entries in this file carry no feature_id, so the owner has to come from the installed
// package's table. Both music and voices declare "pack", and music comes first, so it alone
// receives the path. "nothing" is declared by neither and must end up in no feature.
TEST(ModsStateFile, AResourceWithoutItsFeatureGoesToTheFirstFeatureThatDeclaresIt) {
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "x.pack", "1.0", kTable);
    mods_test_write(f.state_file(),
                    "[[resource]]\npackage_id = \"x.pack\"\nid = \"pack\"\npath = \"/packs/a\"\n"
                    "[[resource]]\npackage_id = \"x.pack\"\nid = \"nothing\"\npath = \"/packs/b\"\n");
    ASSERT_TRUE(f.start()) << f.init_error;
    ModPackageState& state = f.runtime().package_states["x.pack"];
    EXPECT_EQ(state.feature_states["music"].resource_paths["pack"], "/packs/a");
    // count() is used because operator[] on the paths would create the very entry that must be
    // absent.
    EXPECT_EQ(state.feature_states["voices"].resource_paths.count("pack"), 0u);
    for (const auto& [id, feature] : state.feature_states) EXPECT_EQ(feature.resource_paths.count("nothing"), 0u);
}

// The same choices must give the same bytes, both from a second commit in one run and from the
// state that the next start reads back.
TEST(ModsStateFile, CommitsWriteByteIdenticalFilesForUnchangedChoices) {
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "x.pack", "1.0", kTable);
    ASSERT_TRUE(f.start()) << f.init_error;
    // A call that is accepted returns 1; "7" lies within the 0 to 1000000 range of the table.
    ASSERT_EQ(f.provider().provider_feature_set_option(nullptr, "x.pack", "music", "volume", "7"), 1);
    ASSERT_TRUE(mods_commit("", nullptr)) << f.runtime().last_error;
    std::string first = mods_test_read(f.state_file());
    ASSERT_TRUE(mods_commit("", nullptr));
    EXPECT_EQ(mods_test_read(f.state_file()), first);
    std::vector<std::string> names;
    ASSERT_TRUE(os_list_directory(f.root.c_str(), &names));
    // Nothing with ".tmp" in its name may remain in the folder once the commits are done.
    for (const std::string& name : names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    // The next start reads back what was written.
    ASSERT_TRUE(f.start()) << f.init_error;
    // After the new start the runtime was filled from disk, so equal texts show that nothing was
    // lost or added on the way.
    EXPECT_EQ(mods_state_text(f.runtime()), first);
}

// A folder that cannot take the file must not stop the game: the old file
// stays, the plan applies from memory, and one message says why.
TEST(ModsStateFile, AFailedWriteKeepsTheOldFileAndThePlanAppliesFromMemory) {
    struct Row {
        const char* name;
        std::function<bool(ModsRuntimeFixture&)> sabotage;  // false: not possible here
        std::string message;
    };
    // The first two rows exclude each other by user id, so at most one of them runs and the other
    // is skipped. They stop the write itself, while the last row lets the folder take new files
    // and fails only when the new file should take its name, hence "publish" instead of "write" in
    // its message.
    const Row rows[] = {
        {"the folder is immutable",
         [](ModsRuntimeFixture& f) {
             // Where permissions do not stop the superuser, the flag does.
             return geteuid() == 0 && set_immutable(f.root, true);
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
             // A regular file cannot be renamed over a directory, and a directory with something
             // in it cannot simply be removed first. Putting the old text inside serves as that
             // content.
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
        // Undoes the immutable flag and the mode on every way out of the loop body, including the
        // continue below and a failed ASSERT, which returns from the test. It is declared after
        // the fixture and so destroyed before it, which means the folder can be changed again by
        // the time the fixture goes away.
        struct Unfix {
            std::string root;
            ~Unfix() {
                set_immutable(root, false);
                chmod(root.c_str(), 0755);
            }
        } unfix{f.root};
        if (!row.sabotage(f)) continue;
        // Taken after the sabotage, so the comparison below sees only what the commits did. An
        // equal digest also rules out a leftover temporary file.
        std::string before = mods_test_tree_digest(f.root);
        // Without a changed choice the commit could find the file already right and never try to
        // write.
        ASSERT_EQ(f.provider().provider_feature_enable(nullptr, "x.pack", "music", 1), 1);
        testing::internal::CaptureStderr();
        // Both commits report success although nothing reaches the disk: a failed save is a
        // message for the player, not an error for the caller, and provider_error stays empty as
        // well.
        EXPECT_EQ(f.provider().provider_commit(nullptr, nullptr), 1);
        EXPECT_EQ(f.provider().provider_commit(nullptr, nullptr), 1);
        std::string said = mods_test_messages(testing::internal::GetCapturedStderr());
        // One line for the two commits.
        const std::string head = "mods: cannot save the mod choices: " + row.message;
        // Only the start and the end of the message are fixed; the reason between them may differ
        // with the system and the row.
        const std::string tail = "; they apply from memory for this run\n";
        EXPECT_EQ(said.compare(0, head.size(), head), 0) << said;
        EXPECT_EQ(said.find(tail), said.size() - tail.size()) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(std::string(f.provider().provider_error(nullptr)), "");
        EXPECT_EQ(mods_test_tree_digest(f.root), before);
        // The plan in memory is the committed one.
        EXPECT_TRUE(f.runtime().feature_enabled(f.package("x.pack"), f.feature("x.pack", "music")));
    }
}

// Tells a skipped write from a rewrite with equal bytes by the inode number. A replacement file is
// made while the old one still exists, so it must have another number; the same number after the
// second start and commit means that no replacement took place.
TEST(ModsStateFile, AFileThatHoldsTheChoicesIsNotWrittenAgain) {
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "x.pack", "1.0", kTable);
    ASSERT_TRUE(f.start()) << f.init_error;
    ASSERT_TRUE(mods_commit("", nullptr));
    struct stat first;
    ASSERT_EQ(stat(f.state_file().c_str(), &first), 0);
    // A start and a commit with the same choices leave the very same file.
    ASSERT_TRUE(f.start()) << f.init_error;
    ASSERT_TRUE(mods_commit("", nullptr));
    struct stat again;
    ASSERT_EQ(stat(f.state_file().c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, first.st_ino);
    // A change is written.
    ASSERT_EQ(f.provider().provider_feature_enable(nullptr, "x.pack", "music", 1), 1);
    ASSERT_TRUE(mods_commit("", nullptr));
    ASSERT_EQ(stat(f.state_file().c_str(), &again), 0);
    // The counterpart of the check above: once a choice differs, a new file does take the name,
    // and the text below shows that it carries the change.
    EXPECT_NE(again.st_ino, first.st_ino);
    EXPECT_NE(mods_test_read(f.state_file()).find("enabled = true"), std::string::npos);
}

// A file that is not text is never overwritten: it is kept whole under a
// dated name, said so, and the start goes on with the defaults.
TEST(ModsStateFile, ADamagedFileIsKeptAsideAndTheDefaultsAreUsed) {
    const std::string choices =
        "format_version = 1\n\n[[package]]\nid = \"x.pack\"\nversion = \"1.0\"\n\n[[feature]]\n"
        "package_id = \"x.pack\"\nid = \"music\"\nenabled = true\n";
    struct Row {
        const char* name;
        std::string bytes;
        size_t line;
    };
    const Row rows[] = {
        {"zero bytes", std::string(300, '\0'), 1},
        {"zero bytes after the choices", choices + std::string(40, '\0') + "\n", 11},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModsRuntimeFixture f;
        mods_test_put_package(f.root, "x.pack", "1.0", kTable);
        ASSERT_TRUE(os_make_directories(f.root.c_str()));
        mods_test_write(f.state_file(), row.bytes);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(f.start()) << f.init_error;
        std::string said = mods_test_messages(testing::internal::GetCapturedStderr());
        // The rest of the name depends on the time of the start, so the kept file is found by its
        // prefix.
        std::vector<std::string> aside = mods_test_names_with_prefix(f.root, "state.toml.bad-");
        ASSERT_EQ(aside.size(), 1u) << said;
        // The whole file is compared, zero bytes included: keeping it aside must not shorten or
        // convert it.
        EXPECT_TRUE(mods_test_read(f.root + "/" + aside[0]) == row.bytes);
        EXPECT_EQ(said, "mods: " + f.state_file() + " line " + std::to_string(row.line) + " is damaged; kept it as " +
                            f.root + "/" + aside[0] + " and started from the default mod choices\n");
        // The second row matters most here. Its first ten lines parse and enable music, yet music
        // is off, so a damaged file gives none of its choices, not even those before the damage.
        EXPECT_FALSE(f.runtime().feature_enabled(f.package("x.pack"), f.feature("x.pack", "music")));
        EXPECT_TRUE(f.runtime().shared_resource_paths.empty());
        // The next commit writes the defaults beside the kept file.
        ASSERT_TRUE(mods_commit("", nullptr));
        EXPECT_TRUE(mods_test_read(f.root + "/" + aside[0]) == row.bytes);
        EXPECT_EQ(mods_test_read(f.state_file()), mods_state_text(f.runtime()));
    }
    // A second damaged file on the same second gets a name of its own.
    ModsRuntimeFixture f;
    ASSERT_TRUE(os_make_directories(f.root.c_str()));
    // Each pass puts a damaged file back under the usual name and starts again. If the second
    // reused the first one's kept name, only one file would remain and the count below would be 1.
    for (int i = 0; i < 2; i++) {
        mods_test_write(f.state_file(), std::string(10, '\0'));
        testing::internal::CaptureStderr();
        ASSERT_TRUE(f.start()) << f.init_error;
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(mods_test_names_with_prefix(f.root, "state.toml.bad-").size(), 2u);
}

// A line that does not parse is skipped and named with its line; every
// other choice of the file holds, and the rewrite that drops the line
// keeps the file as it was first.
TEST(ModsStateFile, ALineThatDoesNotParseIsSkippedAndTheOtherChoicesHold) {
    const std::string text =
        "format_version = 1\n\n[[package]]\nid = \"x.pack\"\nversion = \"1.0\"\n\n[[feature]]\n"
        "package_id = \"x.pack\"\nid = \"music\"\nenabled = true\n\n[feature.values]\nvolume = \"7\"\n"
        "\n[[feature]]\npackage_id = \"x.pack\"\nid = \"voices\"\nenabled = False\n"
        "\n[[shared_resource]]\nid = \"k\"\npath = \"/mus";
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "x.pack", "1.0", kTable);
    ASSERT_TRUE(os_make_directories(f.root.c_str()));
    mods_test_write(f.state_file(), text);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(f.start()) << f.init_error;
    std::string said = mods_test_messages(testing::internal::GetCapturedStderr());
    EXPECT_EQ(said, "mods: " + f.state_file() + ":18: 'enabled = False' is not a choice; the line is skipped\n" +
                        "mods: " + f.state_file() + ":22: 'path = \"/mus' is not a choice; the line is skipped\n");
    // Lines that do not parse are no damage: the file is not moved aside, and music stays on with
    // its volume of 7.
    EXPECT_TRUE(mods_test_names_with_prefix(f.root, "state.toml.bad-").empty());
    EXPECT_TRUE(f.runtime().feature_enabled(f.package("x.pack"), f.feature("x.pack", "music")));
    EXPECT_FALSE(f.runtime().feature_enabled(f.package("x.pack"), f.feature("x.pack", "voices")));
    EXPECT_EQ(f.runtime().package_states["x.pack"].feature_states["music"].option_values["volume"], "7");
    // Starting only reads. The player's text must still be there unchanged, so that a typing error
    // can be corrected before a commit rewrites the file.
    EXPECT_EQ(mods_test_read(f.state_file()), text);

    // No choice was changed in this run, but the written form lacks the two bad lines, so this
    // commit does replace the file. The player's version is first copied under an "edited" name,
    // and the message points to the first line that was dropped.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(mods_commit("", nullptr)) << f.runtime().last_error;
    said = mods_test_messages(testing::internal::GetCapturedStderr());
    std::vector<std::string> edited = mods_test_names_with_prefix(f.root, "state.toml.edited-");
    ASSERT_EQ(edited.size(), 1u) << said;
    EXPECT_EQ(mods_test_read(f.root + "/" + edited[0]), text);
    EXPECT_NE(said.find("the first at line 18"), std::string::npos) << said;
    EXPECT_EQ(mods_test_read(f.state_file()), mods_state_text(f.runtime()));
    EXPECT_NE(mods_test_read(f.state_file()).find("id = \"music\"\nenabled = true\n"), std::string::npos);
}

// A commit sets the choices this run changed in state.toml as the file is
// then: what another copy committed, or the player wrote, since this run
// read it stays. Where both changed one choice this run's wins, but a
// feature's default never undoes a choice made elsewhere.
TEST(ModsStateFile, ACommitKeepsTheChoicesMadeElsewhereSinceTheFileWasRead) {
    auto feature = [](const std::string& id, const char* enabled) {
        return "\n[[feature]]\npackage_id = \"x.pack\"\nid = \"" + id + "\"\nenabled = " + enabled + "\n";
    };
    const std::string head = "format_version = 1\n\n[[package]]\nid = \"x.pack\"\nversion = \"1.0\"\n";
    const std::string pack = "\n[[resource]]\npackage_id = \"x.pack\"\nfeature_id = \"music\"\nid = \"pack\"\n"
                             "path = \"/packs/a\"\n";
    // Gives an empty string when the part to replace is not found, so a row whose edit does not
    // fit its file fails at the ASSERT on "meanwhile" and cannot pass without testing anything.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        size_t at = text.find(from);
        return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
    };
    // One round of two writers: the file at the start, the change made through this run's
    // provider, and the edit made to the file behind its back, followed by texts that the
    // committed file must and must not hold.
    struct Row {
        const char* name;
        std::string file;  // as this run reads it
        std::function<int32_t(const ModProvider&)> here;
        std::function<std::string(const std::string&)> elsewhere;  // the file as it is at the commit
        std::vector<std::string> present, absent;
    };
    // An appended [feature.values] belongs to the last feature of the file, so in the second row
    // volume "3" is set on music and collides with the "7" set here; 7 has to win. In the third
    // row voices is in this run's memory at its default of off, which must not overwrite the true
    // from elsewhere. In the last row the path is still in the file at the commit, so clearing it
    // has to remove it there and not just leave it out of memory.
    const Row rows[] = {
        {"another feature switched on elsewhere", head + feature("music", "false") + feature("voices", "false"),
         [](const ModProvider& p) { return p.provider_feature_set_option(nullptr, "x.pack", "music", "volume", "7"); },
         [&](const std::string& f) { return replaced(f, feature("voices", "false"), feature("voices", "true")); },
         {feature("voices", "true"), "\n[feature.values]\nvolume = \"7\"\n"},
         {}},
        {"one option set both here and elsewhere", head + feature("music", "false"),
         [](const ModProvider& p) { return p.provider_feature_set_option(nullptr, "x.pack", "music", "volume", "7"); },
         [&](const std::string& f) { return f + "\n[feature.values]\nvolume = \"3\"\n"; },
         {"volume = \"7\""},
         {"volume = \"3\""}},
        {"a feature chosen elsewhere that this run left at its default", head + feature("music", "false"),
         [](const ModProvider& p) { return p.provider_feature_set_option(nullptr, "x.pack", "music", "volume", "7"); },
         [&](const std::string& f) { return f + feature("voices", "true"); },
         {feature("voices", "true"), "volume = \"7\""},
         {}},
        {"a path cleared here, a feature switched on elsewhere", head + feature("music", "false") + pack,
         [](const ModProvider& p) {
             return p.provider_feature_resource_set_path(nullptr, "x.pack", "music", "pack", "");
         },
         [&](const std::string& f) { return replaced(f, feature("music", "false"), feature("music", "true")); },
         {feature("music", "true")},
         {"/packs/a"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModsRuntimeFixture f;
        mods_test_put_package(f.root, "x.pack", "1.0", kTable);
        ASSERT_TRUE(os_make_directories(f.root.c_str()));
        mods_test_write(f.state_file(), row.file);
        ASSERT_TRUE(f.start()) << f.init_error;
        ASSERT_EQ(row.here(f.provider()), 1);
        // The order is the point: this run has read the file and changed its choice, but has not
        // committed yet when the other edit lands. Swapping these steps would let the start read
        // the edit, and nothing would have to be merged.
        const std::string meanwhile = row.elsewhere(mods_test_read(f.state_file()));
        ASSERT_FALSE(meanwhile.empty());
        mods_test_write(f.state_file(), meanwhile);
        ASSERT_TRUE(mods_commit("", nullptr)) << f.runtime().last_error;
        const std::string now = mods_test_read(f.state_file());
        for (const std::string& part : row.present) EXPECT_NE(now.find(part), std::string::npos) << part << "\n" << now;
        for (const std::string& part : row.absent) EXPECT_EQ(now.find(part), std::string::npos) << part << "\n" << now;
        // The next start reads what was written, and a commit of it writes nothing more.
        ASSERT_TRUE(f.start()) << f.init_error;
        ASSERT_TRUE(mods_commit("", nullptr));
        // The merged file has to be stable: read back and committed without a change, it must give
        // the same text.
        EXPECT_EQ(mods_test_read(f.state_file()), now);
    }
}

// The writer in a child that commits without pause, killed at random
// moments: state.toml is always one whole file the reader takes entirely.
TEST(ModsStateFile, KillingACommitNeverLeavesAPartialFile) {
    ModsRuntimeFixture f;
    mods_test_put_package(f.root, "x.pack", "1.0", kTable);
    ASSERT_TRUE(f.start()) << f.init_error;
    ASSERT_TRUE(mods_commit("", nullptr));
    // The rounds share one folder, so each new writer also meets whatever the killed one before it
    // left behind.
    for (int round = 0; round < 12; round++) {
        ChildProcess writer;
        // The child works on a forked copy of the started runtime; its changes reach the parent
        // only through the file. It has no normal end, so a return of 3 (a commit failed) or 4
        // (stderr could not be redirected) shows up in the check on wait() below.
        ASSERT_TRUE(writer.start_forked([&] {
            if (!freopen("/dev/null", "w", stderr)) return 4;
            const ModProvider& p = f.provider();
            for (int n = 1;; n++) {
                // Long texts make the writes slow enough to be interrupted.
                p.provider_feature_resource_set_path(nullptr, "x.pack", "music", "pack",
                                                     ("/" + std::string(20000 + n % 997, 'a' + n % 26)).c_str());
                // Path and volume change together before each commit, and the path's letter
                // differs from one turn to the next, so there is something new to write each time.
                // For n = 1 the path is "/" and 20001 times "b", with volume "1". The remainder
                // keeps the volume under 1000, within the range of the option.
                p.provider_feature_set_option(nullptr, "x.pack", "music", "volume", std::to_string(n % 1000).c_str());
                if (!p.provider_commit(nullptr, nullptr)) return 3;
            }
        }));
        // From 2 ms in the first round to 35 ms in the last, so the kill meets the writer at
        // different stages.
        usleep(2000 + 3000 * round);
        writer.signal(SIGKILL);
        // 128 plus the signal number stands for a death by that signal. Any other result means the
        // writer ended before the kill and the round proved nothing.
        ASSERT_EQ(writer.wait(), 128 + SIGKILL) << "the writer stopped by itself";
        std::string text = mods_test_read(f.state_file());
        ModRuntime back;
        mods_state_parse(back, text);
        // The reader skips what it cannot place, so its result alone would not reveal a cut file.
        // Writing the state out again does: a missing or broken part makes the two texts differ.
        EXPECT_EQ(mods_state_text(back), text) << "round " << round;
        EXPECT_EQ(text.compare(0, 19, "format_version = 1\n"), 0);
        const ModFeatureState& music = back.package_states["x.pack"].feature_states["music"];
        // Both were set before the same commit, so the file has both or, if no commit had finished
        // yet, neither. One without the other would be a mixture of two states.
        EXPECT_EQ(music.option_values.count("volume"), music.resource_paths.count("pack")) << "round " << round;
    }
}

}  // namespace
