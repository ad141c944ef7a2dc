// A capture's identity and set-up: the capture id, where the checkpoint and
// the journal go, what fails, and the build digest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "tests/diagnostics/coverage_fixture.h"

namespace {

using CoverageSetUp = CoverageCase;

std::string pid_text() { return std::to_string((long)getpid()); }

TEST_F(CoverageSetUp, TitleFolderAndCaptureId) {
    capture_on();
    testing::internal::CaptureStderr();
    std::string path = coverage_export_path("My Game: Part II");
    std::string said = testing::internal::GetCapturedStderr();
    // The space and the colon each become an underscore, with no merging, so "Game: Part" turns
    // into "Game__Part".
    std::string dir = temp.file("cov/My_Game__Part_II");
    EXPECT_TRUE(os_is_directory(dir.c_str()));
    std::smatch m;
    // Group 1 is the whole capture id, which doubles as the file name without its extension. Group
    // 2 is the start time in seconds and group 3 the number of the capture within this process.
    ASSERT_TRUE(std::regex_match(path, m, std::regex(dir + "/(My_Game__Part_II_([0-9]+)_p" + pid_text() +
                                                     "_s([0-9]+))\\.json")))
        << path;
    EXPECT_EQ(m[1].str(), g_coverage_capture_id);
    long long seconds = std::stoll(m[2].str());
    EXPECT_LE(std::llabs(seconds - (long long)time(nullptr)), 5);
    // The journal name is the checkpoint name with one letter added, which turns .json into
    // .jsonl.
    EXPECT_EQ(std::string(g_coverage_journal_path), path + "l");
    EXPECT_EQ(said, "[coverage] enabled (launch); export: " + path + "\n");

    // The next identity is the next capture of the process.
    unsigned first = (unsigned)std::stoul(m[3].str());
    coverage_set_identity(kTestRomSha, "main", "", "lorom");
    testing::internal::CaptureStderr();
    std::string next = coverage_export_path("My Game: Part II");
    testing::internal::GetCapturedStderr();
    EXPECT_NE(next.find("_s" + std::to_string(first + 1) + ".json"), std::string::npos) << next;
    // A null title is "unknown"; a long one is cut at 79 characters.
    coverage_set_identity(kTestRomSha, "main", "", "lorom");
    testing::internal::CaptureStderr();
    EXPECT_NE(std::string(coverage_export_path(nullptr)).find("/cov/unknown/unknown_"), std::string::npos);
    coverage_set_identity(kTestRomSha, "main", "", "lorom");
    std::string long_title(200, 'x');
    // The cut title is used for both the folder and the start of the file name, so the 79
    // characters must show up twice. The 200 given here are well past the limit.
    std::string cut = coverage_export_path(long_title.c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_NE(cut.find("/cov/" + std::string(79, 'x') + "/" + std::string(79, 'x') + "_"), std::string::npos);
}

// Each row sets only the variables it names and asks for both paths. A manifest is used as given,
// without a title folder or capture id; a coverage directory or LOCALAPPDATA leads to a folder per
// title and a file per capture.
TEST_F(CoverageSetUp, WhereTheFilesGo) {
    struct Case {
        const char* manifest;   // TESSERA_TIER2_MANIFEST
        const char* journal;    // TESSERA_TIER2_JOURNAL
        const char* directory;  // TESSERA_COVERAGE_DIR
        const char* local;      // LOCALAPPDATA
        std::string export_pattern, journal_pattern;
    };
    const std::string id = "t_[0-9]+_p" + pid_text() + "_s[0-9]+";
    // The patterns must match the whole path, hence the escaped dots. A manifest without .json,
    // such as "out", gets .jsonl appended, while "run.json" becomes "run.jsonl". A journal of "0"
    // counts as no name given, so the derived name is used.
    const Case cases[] = {
        {"out", nullptr, nullptr, nullptr, "out", "out\\.jsonl"},
        {"run.json", nullptr, nullptr, nullptr, "run\\.json", "run\\.jsonl"},
        {".json", nullptr, nullptr, nullptr, "\\.json", "\\.jsonl"},
        {"run.json", "j.txt", nullptr, nullptr, "run\\.json", "j\\.txt"},
        {"run.json", "0", nullptr, nullptr, "run\\.json", "run\\.jsonl"},
        {nullptr, nullptr, "cov", nullptr, "cov/t/" + id + "\\.json", "cov/t/" + id + "\\.jsonl"},
        {nullptr, nullptr, nullptr, "app", "app/tessera-coverage/t/" + id + "\\.json",
         "app/tessera-coverage/t/" + id + "\\.jsonl"},
        {nullptr, nullptr, nullptr, nullptr, "\\./tessera-coverage/t/" + id + "\\.json",
         "\\./tessera-coverage/t/" + id + "\\.jsonl"},
    };
    // Several rows use relative names, so the process moves into a temporary folder first. The
    // working directory belongs to the whole process and has to be put back at the end for the
    // tests that follow.
    std::string cwd = temp.file("work");
    ASSERT_TRUE(os_make_directory(cwd.c_str()));
    char saved[4096];
    ASSERT_TRUE(getcwd(saved, sizeof saved));
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    const char* home = getenv("HOME");
    std::string saved_home = home ? home : "";
    // The last row sets nothing and expects a folder under "./", so HOME must not be there to
    // offer another place. Its value is copied beforehand because unsetenv may invalidate the
    // pointer from getenv.
    unsetenv("HOME");
    capture_on();
    for (const Case& c : cases) {
        // Most of these pointers are null; testing::Message prints such a pointer as "(null)".
        SCOPED_TRACE(testing::Message() << c.manifest << " " << c.journal << " " << c.directory << " " << c.local);
        // Variables from the row before would otherwise still be set and could take precedence
        // over this row's.
        clear_runtime_switches();
        if (c.manifest) setenv("TESSERA_TIER2_MANIFEST", c.manifest, 1);
        if (c.journal) setenv("TESSERA_TIER2_JOURNAL", c.journal, 1);
        if (c.directory) setenv("TESSERA_COVERAGE_DIR", c.directory, 1);
        if (c.local) setenv("LOCALAPPDATA", c.local, 1);
        // A new identity starts a new capture, so the paths are worked out again from the
        // variables just set.
        coverage_set_identity(kTestRomSha, "main", "", "lorom");
        testing::internal::CaptureStderr();
        std::string path = coverage_export_path("t");
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(std::regex_match(path, std::regex(c.export_pattern))) << path;
        EXPECT_TRUE(std::regex_match(std::string(g_coverage_journal_path), std::regex(c.journal_pattern)))
            << g_coverage_journal_path;
        EXPECT_EQ(coverage_journal_failed(), 0);
    }
    clear_runtime_switches();
    setenv("TESSERA_COVERAGE_DIR", temp.file("cov").c_str(), 1);
    if (!saved_home.empty()) setenv("HOME", saved_home.c_str(), 1);
    ASSERT_EQ(chdir(saved), 0);
}

// A failure is remembered: both paths stay empty and the journal stays closed until
// coverage_set_identity is called again. Each row makes one cause, checks the failure, removes the
// cause and checks that the failure remains.
TEST_F(CoverageSetUp, PathsThatCannotBeMadeFailUntilTheNextIdentity) {
    capture_on();
    std::string blocker = temp.file("blocker");
    ASSERT_TRUE(os_write_file_atomic(blocker.c_str(), "x", 1, nullptr));
    const std::string too_long(1020, 'a');
    struct Case {
        const char* variable;
        std::string value;
    };
    // The 1020 character manifest is shorter than the 1024 that fails in the row before, but with
    // .jsonl added its journal name reaches 1026.
    const Case cases[] = {
        {"TESSERA_COVERAGE_DIR", blocker},              // a file where the folder goes
        {"TESSERA_COVERAGE_DIR", temp.file(too_long.c_str())},
        {"TESSERA_TIER2_MANIFEST", std::string(1024, 'm')},
        {"TESSERA_TIER2_MANIFEST", std::string(1020, 'm')},  // the journal name is too long
        {"TESSERA_TIER2_JOURNAL", std::string(1024, 'j')},
        {"TESSERA_TIER2_JOURNAL", temp.file("cov/same.json")},  // the checkpoint's own name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " of " + std::to_string(c.value.size()) + " characters");
        clear_runtime_switches();
        setenv("TESSERA_COVERAGE_DIR", temp.file("cov").c_str(), 1);
        setenv(c.variable, c.value.c_str(), 1);
        // The journal can only clash with the checkpoint if both have the same name, so this row
        // needs the manifest set as well.
        if (c.value == temp.file("cov/same.json")) setenv("TESSERA_TIER2_MANIFEST", c.value.c_str(), 1);
        coverage_set_identity(kTestRomSha, "main", "", "lorom");
        testing::internal::CaptureStderr();
        EXPECT_STREQ(coverage_export_path("t"), "");
        EXPECT_STREQ(g_coverage_journal_path, "");
        EXPECT_EQ(coverage_journal_failed(), 1);
        EXPECT_EQ(coverage_open_journal("t"), nullptr);
        // Not tried again, even with the cause gone.
        unsetenv(c.variable);
        unsetenv("TESSERA_TIER2_MANIFEST");
        EXPECT_STREQ(coverage_export_path("t"), "");
        // The capture of stderr spans both calls to coverage_export_path, so a single message
        // shows that the second call failed silently.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[coverage] cannot create capture directory/path\n");
    }
    clear_runtime_switches();
    setenv("TESSERA_COVERAGE_DIR", temp.file("cov").c_str(), 1);
    // This call clears the failure left by the last row, and the same title then gets a path.
    coverage_set_identity(kTestRomSha, "main", "", "lorom");
    testing::internal::CaptureStderr();
    EXPECT_STRNE(coverage_export_path("t"), "");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(coverage_journal_failed(), 0);
}

TEST_F(CoverageSetUp, IdentityTextsAreSanitisedAndCut) {
    // Quotes, backslashes, control characters and bytes from 0x80 up each become an underscore.
    // The replacement works on bytes, so the two-byte letter at the end gives two, and with the
    // 0x01 before it the text ends in three.
    coverage_set_identity("ab\"c\\d\x01\xC3\xA9", "mod\nule", nullptr, nullptr);
    // This is a reference, so the checks further down see what each later call stores.
    const CoverageIdentity& id = g_coverage.identity;
    EXPECT_STREQ(id.rom_sha256, "ab_c_d___");
    EXPECT_STREQ(id.module_id, "mod_ule");
    EXPECT_STREQ(id.program_digest, "");
    EXPECT_STREQ(id.mapper, "");
    EXPECT_EQ(coverage_has_identity(), 1);
    // All four texts are longer than their fields: 100 is cut to 64, 300 to 127, 70 to 64 and 40
    // to 31.
    coverage_set_identity(std::string(100, 'f').c_str(), std::string(300, 'm').c_str(), std::string(70, 'p').c_str(),
                          std::string(40, 'r').c_str());
    EXPECT_EQ(std::string(id.rom_sha256), std::string(64, 'f'));
    EXPECT_EQ(std::string(id.module_id), std::string(127, 'm'));
    EXPECT_EQ(std::string(id.program_digest), std::string(64, 'p'));
    EXPECT_EQ(std::string(id.mapper), std::string(31, 'r'));
    // This pins the upper edge of what is kept: 0x7F passes through, 0x80 is replaced.
    coverage_set_generation_digest("g\x7F\x80h");
    EXPECT_STREQ(id.generation_digest, "g\x7F_h");
    coverage_set_generation_digest(nullptr);
    EXPECT_STREQ(id.generation_digest, "");
    // A null module falls back to "main", but a null ROM hash leaves the capture without an
    // identity.
    coverage_set_identity(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(coverage_has_identity(), 0);
    EXPECT_STREQ(id.module_id, "main");
}

TEST_F(CoverageSetUp, BuildDigestIsTheExecutablesSha256) {
    capture_on();
    testing::internal::CaptureStderr();
    // The path is requested before the digest is read; its return value is not needed here.
    coverage_export_path("t");
    testing::internal::GetCapturedStderr();
    std::string out;
    ASSERT_EQ(os_run_capture({"sha256sum", os_executable_path()}, &out), 0);
    // sha256sum prints 64 hex digits followed by the file name, so only the digits are compared.
    // The file hashed is the running test program itself.
    EXPECT_EQ(std::string(g_coverage.identity.build_digest), out.substr(0, 64));
}

// With a fixed manifest, successive captures share one file name. A new identity therefore moves
// the existing checkpoint to a name holding the old capture id, and the manifest name is free
// until the next checkpoint is written.
TEST_F(CoverageSetUp, FixedManifestKeepsThePriorCheckpoint) {
    std::string manifest = temp.file("run.json");
    setenv("TESSERA_TIER2_MANIFEST", manifest.c_str(), 1);
    capture_on();
    testing::internal::CaptureStderr();
    coverage_checkpoint("t");
    // The id is copied now because the next identity replaces the global text, and the archive is
    // named after the old one.
    std::string first_id = g_coverage_capture_id;
    ASSERT_TRUE(os_is_regular_file(manifest.c_str()));
    coverage_set_identity(kTestRomSha, "main", "", "lorom");
    std::string archived = manifest + "." + first_id + ".previous.json";
    EXPECT_TRUE(os_is_regular_file(archived.c_str()));
    EXPECT_FALSE(os_file_exists(manifest.c_str()));
    coverage_checkpoint("t");
    EXPECT_TRUE(os_is_regular_file(manifest.c_str()));

    // When the old one cannot be moved aside, the next capture writes beside it.
    ASSERT_TRUE(os_make_directory((manifest + "." + std::string(g_coverage_capture_id) + ".previous.json").c_str()));
    ASSERT_TRUE(os_write_file_atomic((manifest + "." + std::string(g_coverage_capture_id) + ".previous.json/x").c_str(),
                                     "x", 1, nullptr));
    std::string second_id = g_coverage_capture_id;
    coverage_set_identity(kTestRomSha, "main", "", "lorom");
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("[coverage] could not archive prior checkpoint: " + manifest + "\n"), std::string::npos)
        << said;
    // The failed move leaves the old checkpoint in place, so the new capture must not write to
    // that name.
    EXPECT_TRUE(os_is_regular_file(manifest.c_str()));
    testing::internal::CaptureStderr();
    std::string beside = coverage_export_path("t");
    testing::internal::GetCapturedStderr();
    // The fallback adds the new capture's id to the full manifest name, giving run.json.<id>.json.
    EXPECT_EQ(beside, manifest + "." + std::string(g_coverage_capture_id) + ".json");
    EXPECT_NE(std::string(g_coverage_capture_id), second_id);
}

}  // namespace
