/*
 * Checks the INI writer that changes single keys and keeps the other lines of a file. A table of
 * before and after texts runs through one loop, each row in a fresh folder, and the whole file is
 * compared so that a stray change elsewhere also fails. The later tests cover overlong names and
 * values, several edits in one call, and paths that cannot be read or written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "launcher/panels/bindings/keybinds_files.h"
#include "runtime/common/os.h"
#include "tests/support/dump_files.h"
#include "tests/support/temp_dir.h"

namespace {

// One edit and the complete file expected after it; the first field only labels a failure.
struct SetKeyCase {
    const char* what;
    const char* before;  // null: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// The rows fix the order of search: an active line in the right section, then a commented one to
// revive, then a new line after the section's last non-blank line, then a new section at the end.
// Key names match without regard to case, but the caller's spelling is written, so "A" turns "a
// = Z" into "A = X".
const SetKeyCase kCases[] = {
    {"missing file", nullptr, "player1", "a", "X", "[player1]\na = X\n"},
    {"replaces the active line, keeps the rest",
     "# top\n[player1]\n; note\na       = Z\nb = Y\n[player2]\na = Q\n", "player1", "A", "X",
     "# top\n[player1]\n; note\nA = X\nb = Y\n[player2]\na = Q\n"},
    {"only inside its own section", "[player2]\na = Q\n[player1]\nb = Y\n", "player1", "a", "X",
     "[player2]\na = Q\n[player1]\nb = Y\na = X\n"},
    {"active line wins over an earlier comment", "[camera]\n# zoom_in = Keypad +\nzoom_in = P\n", "camera",
     "zoom_in", "O", "[camera]\n# zoom_in = Keypad +\nzoom_in = O\n"},
    {"commented line revived", "[camera]\nlook_up = W\n#  zoom_in\t= Keypad +\n", "camera", "zoom_in", "O",
     "[camera]\nlook_up = W\nzoom_in = O\n"},
    {"a longer key is another key", "[player1]\nl2 = Q\nl = C\n", "player1", "l", "V", "[player1]\nl2 = Q\nl = V\n"},
    {"inserted before the section's blank lines", "[player1]\na = X\n\n  \n[player2]\n", "player1", "b", "Z",
     "[player1]\na = X\nb = Z\n\n  \n[player2]\n"},
    {"empty section gets it right after its line", "[zapper]\n\n[camera]\n", "zapper", "mouse", "true",
     "[zapper]\nmouse = true\n\n[camera]\n"},
    {"section names ignore case, not length", "[Player1x]\n[PLAYER1]\na = Z\n", "player1", "a", "X",
     "[Player1x]\n[PLAYER1]\na = X\n"},
    {"indented section line without a bracket", "  [player1\na = Z\n", "player1", "a", "X", "  [player1\na = X\n"},
    {"missing section after a blank line", "[other]\nk = v", "player1", "a", "X",
     "[other]\nk = v\n\n[player1]\na = X\n"},
    {"missing section, file ends blank", "[other]\n\n", "player1", "a", "X", "[other]\n\n[player1]\na = X\n"},
    {"CR LF comes back as LF", "[player1]\r\na = Z\r\r\n\r\n# c\r", "player1", "a", "X", "[player1]\na = X\n\n# c\n"},
    {"null value is empty", "[GamepadMap]\nControls = A\n", "GamepadMap", "Controls", nullptr,
     "[GamepadMap]\nControls = \n"},
    {"a line break in the value stays on the line", "", "Controller.x", "Name", "Pad\n[evil]\r\nk = v",
     "[Controller.x]\nName = Pad [evil]  k = v\n"},
};

}  // namespace

TEST(IniSetKey, CasesKeepEveryOtherLine) {
    for (const SetKeyCase& c : kCases) {
        TempDir dir;
        const std::string path = dir.file("f.ini");
        // A null text leaves the file missing, while an empty text creates an empty file. In both
        // cases the new section starts on the first line, with no blank line ahead of it.
        if (c.before) {
            ASSERT_TRUE(os_write_file_atomic(path.c_str(), c.before, std::string(c.before).size(), nullptr));
        }
        launcher_ini_set_key(path.c_str(), c.section, c.key, c.value);
        EXPECT_EQ(read_text_file(path), c.after) << c.what;
    }
}

TEST(IniSetKey, LongLinesAreCutAndSeveralKeysMeanOneRewrite) {
    TempDir dir;
    const std::string path = dir.file("f.ini");
    const std::string value(2000, 'v');
    const std::string section(200, 's');
    launcher_ini_set_key(path.c_str(), section.c_str(), "k", value.c_str());
    const std::string text = read_text_file(path);
    // The section name is cut to 93 characters. The key line is cut to 767 in all, so after "k = "
    // 763 of the 2000 value characters remain.
    const std::string expected = "[" + section.substr(0, 93) + "]\n" + ("k = " + value).substr(0, 767) + "\n";
    EXPECT_EQ(text, expected);
    // The cut name still finds its section the next time.
    launcher_ini_set_key(path.c_str(), section.c_str(), "k", "1");
    // The full 200-character name is passed again, so it must be cut the same way before
    // comparing, or a second section would appear.
    EXPECT_EQ(read_text_file(path), "[" + section.substr(0, 93) + "]\nk = 1\n");

    // The first two edits share a missing section, which must be created once and hold both keys
    // in the order given. The third edit adds a section of its own.
    const LauncherIniEdit edits[] = {{"zapper", "mouse", "true"}, {"zapper", "crosshair", "false"}, {"a", "b", "c"}};
    ASSERT_TRUE(launcher_ini_set_keys(path.c_str(), edits, 3));
    EXPECT_EQ(read_text_file(path), "[" + section.substr(0, 93) +
                                        "]\nk = 1\n\n[zapper]\nmouse = true\ncrosshair = false\n\n[a]\nb = c\n");
}

TEST(IniSetKey, WhatCannotBeReadOrWrittenIsLeftAlone) {
    TempDir dir;
    // A folder in the file's place is neither read nor replaced.
    const std::string folder = dir.file("keys.ini");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Even with no edits to make, the call reports failure, because the path is a folder.
    EXPECT_FALSE(launcher_ini_set_keys(folder.c_str(), nullptr, 0));
    launcher_ini_set_key(folder.c_str(), "s", "k", "v");
    EXPECT_TRUE(os_is_directory(folder.c_str()));
    // A file in a folder that does not exist is not created, and nothing fails.
    const std::string nowhere = dir.file("none/f.ini");
    launcher_ini_set_key(nowhere.c_str(), "s", "k", "v");
    EXPECT_FALSE(os_file_exists(nowhere.c_str()));
    // A null path must simply return; there is no file to compare, so getting past this call is
    // the check.
    launcher_ini_set_key(nullptr, "s", "k", "v");
}
