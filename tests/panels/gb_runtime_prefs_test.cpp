/*
 * Checks the Game Boy key table and the text file behind it, through reads, changes, resets and
 * saves. The table starts from defaults, the file's lines are laid over them, and a key ends up in
 * one slot only. Reads answer from the table held in memory, while a change updates that table and
 * rewrites the file. The tests therefore look at both sides: gb_key_get for the table, and the
 * file's text or a copy under another name for what was saved.
 */
#include "launcher/panels/bindings/other_binds.h"
#include "tests/panels/binding_file_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum { kGbUp = 0, kGbDown = 1, kGbA = 4, kGbB = 5, kGbStart = 6, kGbSelect = 7 };

std::string gb_fixture(const TempDir& dir, const std::string& text, const char* name = "runtime_prefs.ini") {
    std::string path = dir.file(name);
    write_text_file(path, text);
    return path;
}

// The table as a fresh process would read the file now.
int32_t fresh_key(const TempDir& dir, const std::string& path, int input, int slot) {
    // Asking for another path makes gb_key_get load the text anew. Asking for the original path
    // could be answered from the table in memory and would say nothing about the file.
    std::string copy = dir.file("copy.ini");
    write_text_file(copy, read_text_file(path));
    return gb_key_get(copy.c_str(), input, slot);
}

}  // namespace

TEST(GbRuntimePrefs, DefaultsAndRange) {
    TempDir dir;
    std::string path = dir.file("runtime_prefs.ini");
    // Rows are inputs 0 to 7 and columns are the two slots. A 0 marks a slot without a key, as in
    // start's second slot.
    const int32_t expected[kGbInputs][kGbSlots] = {{82, 26}, {81, 22}, {80, 4},  {79, 7},
                                                   {29, 13}, {27, 14}, {40, 0},  {42, 229}};
    for (int i = 0; i < kGbInputs; i++)
        for (int s = 0; s < kGbSlots; s++) EXPECT_EQ(gb_key_get(path.c_str(), i, s), expected[i][s]) << i << s;
    // An input or slot out of range reads as 0, the same as an unbound slot.
    EXPECT_EQ(gb_key_get(path.c_str(), 8, 0), 0);
    EXPECT_EQ(gb_key_get(path.c_str(), 0, 2), 0);
    EXPECT_EQ(gb_key_get(path.c_str(), -1, 0), 0);
    // Reading alone must not write the defaults to disk.
    EXPECT_EQ(read_text_file(path), "");
}

TEST(GbRuntimePrefs, ReaderRules) {
    TempDir dir;
    std::string path = gb_fixture(dir,
                               "[anything]\n"
                               "  keyboard.down.0 \t= \tkey:10 \r\n"
                               "keyboard.down.1=none\n"
                               "keyboard.left.0=key:abc\n"  // no number: 0
                               "keyboard.left.1=key:600\n"  // no key code: 0
                               "keyboard.right.0=button:3\n"  // not a key: unchanged
                               "# keyboard.start.0=key:11\n"
                               "keyboard.Start.0=key:11\n"  // names are case-sensitive
                               "keyboard.select.2=key:11\n"
                               "keyboard.select.1\n");
    EXPECT_EQ(gb_key_get(path.c_str(), kGbDown, 0), 10);
    EXPECT_EQ(gb_key_get(path.c_str(), kGbDown, 1), 0);
    // Inputs 2 and 3 are left and right. A "key:" value that cannot be used clears the slot, while
    // a value of another kind, like right's "button:3", leaves the default 79.
    EXPECT_EQ(gb_key_get(path.c_str(), 2, 0), 0);
    EXPECT_EQ(gb_key_get(path.c_str(), 2, 1), 0);
    EXPECT_EQ(gb_key_get(path.c_str(), 3, 0), 79);
    EXPECT_EQ(gb_key_get(path.c_str(), kGbStart, 0), 40);
    EXPECT_EQ(gb_key_get(path.c_str(), kGbSelect, 1), 229);
}

TEST(GbRuntimePrefs, LoadingKeepsTheKeyWherePlayerPutIt) {
    TempDir dir;
    // Up on input a: the player's choice wins over up's default.
    std::string path = gb_fixture(dir, "keyboard.a.0=key:82\n");
    // The file puts 82 on input a, and up has the same key by default. The default gives way, so
    // up's first slot becomes empty instead of sharing the key.
    EXPECT_EQ(gb_key_get(path.c_str(), kGbA, 0), 82);
    EXPECT_EQ(gb_key_get(path.c_str(), kGbUp, 0), 0);
    // Among equals slot 0 beats slot 1, then the lower input wins.
    path = gb_fixture(dir, "keyboard.a.1=key:50\nkeyboard.b.0=key:50\nkeyboard.start.0=key:50\n", "second.ini");
    // Three slots claim 50. Input a drops out because it claims it in slot 1; of the two slot 0
    // claims, b is input 5 and start is 6, so b keeps it.
    EXPECT_EQ(gb_key_get(path.c_str(), kGbB, 0), 50);
    EXPECT_EQ(gb_key_get(path.c_str(), kGbA, 1), 0);
    EXPECT_EQ(gb_key_get(path.c_str(), kGbStart, 0), 0);
}

TEST(GbRuntimePrefs, SettingAKeyTakesItFromOtherSlots) {
    TempDir dir;
    std::string path = dir.file("runtime_prefs.ini");
    gb_key_set(path.c_str(), kGbUp, 1, 29);  // Z, input a's default
    EXPECT_EQ(gb_key_get(path.c_str(), kGbUp, 1), 29);
    EXPECT_EQ(gb_key_get(path.c_str(), kGbA, 0), 0);
    EXPECT_EQ(fresh_key(dir, path, kGbA, 0), 0);
    EXPECT_EQ(fresh_key(dir, path, kGbUp, 1), 29);
    std::string before = read_text_file(path);
    // A code that is too large, a negative code, an unknown input and an unknown slot. Each must
    // leave both the file and the table as they were.
    const int refused[][3] = {{kGbUp, 0, 600}, {kGbUp, 0, -1}, {8, 0, 5}, {kGbUp, 2, 5}};
    for (const auto& r : refused) gb_key_set(path.c_str(), r[0], r[1], r[2]);
    EXPECT_EQ(read_text_file(path), before);
    EXPECT_EQ(gb_key_get(path.c_str(), kGbUp, 0), 82);
    // Code 0 is a valid change: it clears the slot. The cleared state has to be in the file, or
    // the next load would bring back the default 82.
    gb_key_set(path.c_str(), kGbUp, 0, 0);
    EXPECT_EQ(fresh_key(dir, path, kGbUp, 0), 0);
}

TEST(GbRuntimePrefs, ResetRestoresEveryDefault) {
    TempDir dir;
    std::string path = gb_fixture(dir, "keyboard.a.0=key:82\nkeyboard.start.1=key:9\n");
    gb_bindings_reset(path.c_str());
    EXPECT_EQ(gb_key_get(path.c_str(), kGbUp, 0), 82);
    EXPECT_EQ(gb_key_get(path.c_str(), kGbA, 0), 29);
    EXPECT_EQ(fresh_key(dir, path, kGbA, 0), 29);
    // Start's second slot has no default key, so a reset has to empty it and not just leave the 9
    // from the file.
    EXPECT_EQ(fresh_key(dir, path, kGbStart, 1), 0);
}

TEST(GbRuntimePrefs, NoPathKeepsTheTableInMemory) {
    // Without a path the table outlives the test, so it is reset before use and again at the end.
    gb_bindings_reset(nullptr);
    gb_key_set(nullptr, kGbB, 1, 100);
    EXPECT_EQ(gb_key_get(nullptr, kGbB, 1), 100);
    gb_bindings_reset(nullptr);
    EXPECT_EQ(gb_key_get(nullptr, kGbB, 1), 14);
}

// A file the Game Boy runtime wrote: its other preferences, comments and
// the player's spelling of lines that keep their value stay; lines of the
// changed slots are replaced where they stand (every copy of them), the
// missing ones appended.
TEST(GbRuntimePrefs, RewriteChangesOnlyWhatChanged) {
    TempDir dir;
    const std::string before =
        "# runtime preferences\r\n"
        "audio.volume=80\r\n"
        "keyboard.up.0 = key:82\r\n"
        "keyboard.a.0=key:29\r\n"
        "palette=green\r\n"
        "keyboard.a.0=key:29\r\n";
    std::string path = gb_fixture(dir, before);
    gb_key_set(path.c_str(), kGbA, 0, 30);
    std::string after = read_text_file(path);
    std::string expected =
        "# runtime preferences\r\n"
        "audio.volume=80\r\n"
        "keyboard.up.0 = key:82\r\n"
        "keyboard.a.0=key:30\r\n"
        "palette=green\r\n"
        "keyboard.a.0=key:30\r\n"
        "keyboard.up.1=key:26\r\n";
    EXPECT_EQ(after.substr(0, expected.size()), expected);
    // Start's second slot is empty and still gets a line, so an unbound slot is stated in the
    // file.
    EXPECT_NE(after.find("keyboard.start.1=none\r\n"), std::string::npos);
    // The expected last line is 27 characters long with its "\r\n". Missing lines follow input and
    // slot order, so select's second slot comes last, and they take over the file's line ends.
    EXPECT_EQ(after.substr(after.size() - 27), "keyboard.select.1=key:229\r\n");
}

TEST(GbRuntimePrefs, SaveBeforeAnyReadWritesTheFilesOwnKeys) {
    TempDir dir;
    std::string path = gb_fixture(dir, "keyboard.b.1=key:99\n");
    gb_bindings_save(path.c_str());
    // The kept line has 20 characters and the first appended one 21, together 41. A save that
    // skipped loading would have written b's default in place of 99.
    EXPECT_EQ(read_text_file(path).substr(0, 41), "keyboard.b.1=key:99\nkeyboard.up.0=key:82\n");
}

// Larger than any binding file: not read, and never replaced by a rewrite.
TEST(GbRuntimePrefs, OversizedFileIsLeftAlone) {
    TempDir dir;
    // The run of '#' alone is one byte over 1 << 20. The valid first line would give 5 if the file
    // were read, so the default 82 below shows that it was not.
    std::string text = "keyboard.up.0=key:5\n" + std::string((1 << 20) + 1, '#') + "\n";
    std::string path = gb_fixture(dir, text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(gb_key_get(path.c_str(), kGbUp, 0), 82);
    gb_key_set(path.c_str(), kGbUp, 0, 6);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("launcher: too large for a binding file: " + path),
              std::string::npos);
    // The change still holds in memory for this run, although the file on disk stays as it was.
    EXPECT_EQ(gb_key_get(path.c_str(), kGbUp, 0), 6);
    EXPECT_EQ(read_text_file(path), text);
}
