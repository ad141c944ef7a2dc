// The pattern check every open-file picker applies to the chosen file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/panels/pickers/launcher_pickers.h"
#include "tests/panels/picker_test_support.h"

namespace {

// One row of the table: the pattern list, the path tested against it, and whether the path should
// be accepted.
struct FilterCase {
    std::vector<const char*> patterns;
    const char* path;
    bool accepted;
};

TEST(PickerFilter, MatchesTheLastExtensionIgnoringCaseOnTheFileNameOnly) {
    const std::vector<FilterCase> cases = {
        {{"*.cue", "*.bin"}, "/games/Disc One.CUE", true},
        {{"*.cue", "*.bin"}, "/games/track.Bin", true},
        {{"*.cue", "*.bin"}, "/games/disc.iso", false},
        {{"*.cue"}, "/games/cue", false},                 // no extension
        {{"*.cue"}, "/games.cue/readme", false},          // the folder's dot does not count
        {{"*.cue"}, "C:\\games.cue\\readme", false},      // nor behind a backslash
        {{"*.cue"}, "C:\\games\\disc.cue", true},
        {{"*.gz"}, "/a/archive.tar.gz", true},            // only the last extension counts
        {{"*.tar.gz"}, "/a/archive.tar.gz", false},
        {{"*.sfc"}, "/a/game.sfc.bak", false},
        {{"*.sfc"}, "/a/.sfc", true},
        {{"*"}, "/a/anything", true},
        {{"*.*"}, "/a/no_extension", true},
        {{"", "*.sfc"}, "/a/game.sfc", true},             // empty patterns are skipped
        {{"sfc", "*.", ".sfc", "*sfc"}, "/a/game.sfc", false},  // other forms never accept
        {{}, "/a/anything.xyz", true},                    // no patterns: everything
        {{"*.sfc"}, "", false},
        {{}, "", true},
    };
    for (const FilterCase& c : cases) {
        // A row without patterns is passed as a null list with count 0, so those rows also check
        // that a null list is allowed.
        const char* const* list = c.patterns.empty() ? nullptr : c.patterns.data();
        EXPECT_EQ(launcher_path_matches_patterns(c.path, list, (int)c.patterns.size()), c.accepted)
            << c.path << " against " << (c.patterns.empty() ? "(none)" : c.patterns[0]);
    }
    // Here the list is real and its pattern would refuse the file; only the count of 0 makes it
    // accept.
    const char* one[] = {"*.sfc"};
    EXPECT_TRUE(launcher_path_matches_patterns("/a/b.txt", one, 0)) << "a count below 1 accepts everything";
}

TEST(PickerFilter, ARefusedFileShowsTheWarningAndEmptiesThePath) {
    FakeDialogTool tool;
    const char* patterns[] = {"*.cue", "*.bin"};
    // The buffer is both input and output: a refusal empties it in place, and an accepted path is
    // left as it was.
    char path[64];
    std::strcpy(path, "/games/disc.iso");
    // The return value is 1 for a refusal and 0 for an accepted file. The null title must appear
    // as "Select file" in the warning box.
    EXPECT_EQ(launcher_pick_file_filtered(nullptr, patterns, 2, path), 1);
    EXPECT_STREQ(path, "");
    std::strcpy(path, "/games/disc.cue");
    EXPECT_EQ(launcher_pick_file_filtered("Select Disc", patterns, 2, path), 0);
    EXPECT_STREQ(path, "/games/disc.cue");
    // The same refusal with a title given, so the second box can be told from the first by its
    // title.
    std::strcpy(path, "/games/disc.iso");
    EXPECT_EQ(launcher_pick_file_filtered("Select Disc", patterns, 2, path), 1);

    auto runs = tool.runs();
    ASSERT_EQ(runs.size(), 2u) << "one box per refusal, none for the accepted file";
    const std::string text =
        "--text=That file type is not allowed for this picker.\n"
        "Please choose a file matching the filter (for PlayStation discs, select the .cue sheet).";
    for (size_t i = 0; i < 2; i++) {
        const std::vector<std::string>& run = runs[i];
        std::string all;
        // Every argument is followed by a newline, so searching for "--warning\n" finds it only
        // where an argument ends. The message text contains a newline of its own and is still
        // found in the joined string.
        for (const std::string& a : run) all += a + "\n";
        EXPECT_NE(all.find("--warning\n"), std::string::npos) << all;
        EXPECT_NE(all.find(text), std::string::npos) << all;
        EXPECT_NE(all.find(i == 0 ? "--title=Select file\n" : "--title=Select Disc\n"), std::string::npos) << all;
    }
}

}  // namespace
