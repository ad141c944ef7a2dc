/*
 * Runs the Genesis binding functions on settings files in a temporary folder and checks both the
 * values read back and the exact text left on disk. The fixture helper puts a prepared file in
 * place, and the pad helpers read and compare the three parts of a pad binding together. The tests
 * go from defaults, through what the reader accepts, to where the writers replace, insert or
 * append lines. After some writes the text is copied to a second path and read there, so the
 * answer has to come from the written text.
 */
#include "launcher/panels/bindings/other_binds.h"
#include "tests/panels/binding_file_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Indices into kGenesisInputNames, used for key and pad bindings alike. Left and Right are passed
// below as plain 2 and 3. 11 is the last valid input, so the tests use 12 as the first one out of
// range.
enum { kGenUp = 0, kGenDown = 1, kGenA = 4, kGenB = 5, kGenC = 6, kGenStart = 7, kGenMode = 11 };

// The fields start at -9, a value no test expects, so a getter that returns without filling them
// is noticed. This matters most for the out-of-range calls, which must write zeros.
GenesisPadBinding pad(const std::string& path, int player, int input) {
    GenesisPadBinding b{-9, -9, -9};
    genesis_pad_get(path.c_str(), player, input, &b.kind, &b.index, &b.sign);
    return b;
}

void expect_pad(const std::string& path, int player, int input, int32_t kind, int32_t index, int32_t sign) {
    GenesisPadBinding b = pad(path, player, input);
    EXPECT_EQ(b.kind, kind) << player << " " << kGenesisInputNames[input];
    EXPECT_EQ(b.index, index) << player << " " << kGenesisInputNames[input];
    EXPECT_EQ(b.sign, sign) << player << " " << kGenesisInputNames[input];
}

std::string genesis_fixture(const TempDir& dir, const std::string& text) {
    std::string path = dir.file("settings.ini");
    write_text_file(path, text);
    return path;
}

}  // namespace

TEST(GenesisBinds, DefaultsPerPlayer) {
    TempDir dir;
    std::string path = dir.file("settings.ini");
    // No file exists at this path yet, so these values are the built-in defaults.
    EXPECT_EQ(genesis_key_get(path.c_str(), 0, kGenUp), 82);
    EXPECT_EQ(genesis_key_get(path.c_str(), 0, kGenMode), 42);
    EXPECT_EQ(genesis_key_get(path.c_str(), 1, kGenStart), 229);
    EXPECT_EQ(genesis_key_get(path.c_str(), 1, kGenC), 54);
    // Players 2 and 3, counted from zero, have no default keys, while the loop below finds the
    // same pad buttons for every player.
    EXPECT_EQ(genesis_key_get(path.c_str(), 2, kGenUp), 0);
    EXPECT_EQ(genesis_key_get(path.c_str(), 3, kGenMode), 0);
    for (int player = 0; player < kGenesisPlayers; player++) {
        expect_pad(path, player, kGenB, kGenesisPadButton, 0, 0);
        expect_pad(path, player, kGenMode, kGenesisPadButton, 4, 0);
    }
    // Out of range: zeros.
    EXPECT_EQ(genesis_key_get(path.c_str(), 4, kGenUp), 0);
    EXPECT_EQ(genesis_key_get(path.c_str(), 0, 12), 0);
    expect_pad(path, -1, kGenUp, 0, 0, 0);
    expect_pad(path, 0, -1, 0, 0, 0);
    // Reading must leave no text behind: the getters answer from the defaults without writing them
    // out.
    EXPECT_EQ(read_text_file(path), "");
}

TEST(GenesisBinds, ReaderRules) {
    TempDir dir;
    // Each odd line here has a matching check below. A line that is skipped shows up as the
    // default value, a line that is accepted but has a bad value shows up as zero.
    std::string path = genesis_fixture(dir,
                               "key.Up = 1\n"  // before any section
                               "[input.p1]\n"
                               "  key.Down\t=\t 5 \r\n"
                               "key.A = x\n"  // no number: 0
                               "key.B = 99999999999\n"  // does not fit: 0
                               "key.C = 600\n"  // no key code: 0
                               "pad.Up = axis:2:-\n"
                               "pad.Down = axis:2\n"
                               "pad.Left = none\n"
                               "pad.Right = button:7\n"
                               "pad.A = hat:1\n"
                               "pad.b = button:9\n"  // names are case-sensitive
                               "; key.Start = 9\n"
                               "[input.p2\n"  // no ']': the section goes on
                               "key.Mode = 6\n"
                               "[Input.P2]\n"  // not a player section
                               "key.Up = 7\n"
                               "[input.p4]\n"
                               "key.Up=8\n");
    // Still the default 82, because a key line ahead of the first section belongs to no player.
    EXPECT_EQ(genesis_key_get(path.c_str(), 0, kGenUp), 82);
    EXPECT_EQ(genesis_key_get(path.c_str(), 0, kGenDown), 5);
    // A bad value unbinds the key instead of falling back to the default. The same holds for text,
    // for a number too large to store and for a number outside the key codes.
    EXPECT_EQ(genesis_key_get(path.c_str(), 0, kGenA), 0);
    EXPECT_EQ(genesis_key_get(path.c_str(), 0, kGenB), 0);
    EXPECT_EQ(genesis_key_get(path.c_str(), 0, kGenC), 0);
    // The commented line is not read, so the default 40 stays.
    EXPECT_EQ(genesis_key_get(path.c_str(), 0, kGenStart), 40);
    // The broken "[input.p2" line does not switch sections, so the 6 goes to player 0.
    EXPECT_EQ(genesis_key_get(path.c_str(), 0, kGenMode), 6);
    // Section names are case-sensitive too: "[Input.P2]" ends player 0's section but does not
    // start player 1's, who keeps the default 12.
    EXPECT_EQ(genesis_key_get(path.c_str(), 1, kGenUp), 12);
    EXPECT_EQ(genesis_key_get(path.c_str(), 3, kGenUp), 8);
    // The trailing "-" gives sign -1. An axis without a sign, as on the next line, counts as
    // positive.
    expect_pad(path, 0, 0, kGenesisPadAxis, 2, -1);
    expect_pad(path, 0, 1, kGenesisPadAxis, 2, 1);
    expect_pad(path, 0, 2, kGenesisPadNone, 0, 0);
    expect_pad(path, 0, 3, kGenesisPadButton, 7, 0);
    // An unknown kind such as "hat" reads as no binding, not as the default button.
    expect_pad(path, 0, kGenA, kGenesisPadNone, 0, 0);
    expect_pad(path, 0, kGenB, kGenesisPadButton, 0, 0);
}

TEST(GenesisBinds, NamesAndTrim) {
    for (int i = 0; i < kGenesisInputs; i++) EXPECT_EQ(genesis_action_index(kGenesisInputNames[i]), i);
    EXPECT_EQ(genesis_action_index("up"), -1);
    EXPECT_EQ(genesis_action_index(""), -1);
    EXPECT_EQ(genesis_action_index(nullptr), -1);
    // Only the ends are trimmed, so the blanks around "=" stay. Text made of blanks alone must
    // give an empty string, not null.
    char text[] = " \t key = 1 \t\r\n";
    EXPECT_STREQ(genesis_trim(text), "key = 1");
    char blank[] = " \t\r\n";
    EXPECT_STREQ(genesis_trim(blank), "");
}

TEST(GenesisBinds, NewSectionIsAppendedAfterABlankLine) {
    TempDir dir;
    // The last line has no line break, so the writer has to end it before it adds the blank line
    // and the new section.
    std::string path = genesis_fixture(dir, "[video]\nscale = 3");
    genesis_key_set(path.c_str(), 1, kGenA, 30);
    std::string text = read_text_file(path);
    // Setting one key in a missing section writes the player's whole set: key.Up = 12 is player
    // 1's default and was never set here.
    std::string start = "[video]\nscale = 3\n\n[input.p2]\nkey.Up = 12\n";
    EXPECT_EQ(text.substr(0, start.size()), start);
    EXPECT_NE(text.find("\nkey.A = 30\n"), std::string::npos);
    EXPECT_NE(text.find("\npad.Mode = button:4\n"), std::string::npos);
    // 20 is the length of the last line with its line break, so the file must end there with no
    // blank line after it.
    EXPECT_EQ(text.substr(text.size() - 20), "pad.Mode = button:4\n");
}

// A file the Genesis runtime wrote: other sections, comments and the
// player's own spelling of lines that already hold the value stay; a
// missing line goes after the section's last non-blank line.
TEST(GenesisBinds, RewriteChangesOnlyWhatChanged) {
    TempDir dir;
    // Every binding of player 0 is here except key.C, and all hold their default values. That
    // leaves one line to insert and, after the pad change below, one line to replace.
    std::string lines[] = {
        "; Genesis settings",
        "[video]",
        "scale = 3",
        "",
        "[input.p1]",
        "# player one",
        "key.Up=82",
        "key.Down = 81",
        "key.Left = 80",
        "key.Right = 79",
        "key.A = 29",
        "key.B = 27",
        "key.Start = 40",
        "key.X = 4",
        "key.Y = 22",
        "key.Z = 7",
        "key.Mode = 42",
        "pad.Up = button:11",
        "pad.Down = button:12",
        "pad.Left = button:13",
        "pad.Right = button:14",
        "pad.A = button:1",
        "pad.B = button:0",
        "pad.C = button:2",
        "pad.Start = button:6",
        "pad.X = button:3",
        "pad.Y = button:9",
        "pad.Z = button:10",
        "pad.Mode = button:4",
        "turbo = 1",
        "",
        "",
        "[audio]",
        "rate = 48000",
    };
    std::string before;
    // CR LF endings show that the writer keeps the file's own line ending, also on the line it
    // inserts.
    for (const std::string& l : lines) before += l + "\r\n";
    std::string path = genesis_fixture(dir, before);
    genesis_pad_set(path.c_str(), 0, kGenB, kGenesisPadAxis, 5, -1);
    std::string after = read_text_file(path);
    std::string expected = before;
    // Both spellings of the pad.B line are 16 characters long, so the same length serves here and
    // in the reset below.
    size_t at = expected.find("pad.B = button:0");
    expected.replace(at, 16, "pad.B = axis:5:-");
    // 11 is the length of "turbo = 1" with CR LF. The unknown turbo line counts as part of the
    // section, so key.C lands after it and before the two blank lines.
    at = expected.find("turbo = 1\r\n") + 11;
    expected.insert(at, "key.C = 6\r\n");
    EXPECT_EQ(after, expected);

    // Only pad.B differs from the defaults by now, so the reset changes that one line. The
    // inserted key.C = 6 is the default itself and stays.
    genesis_bindings_reset_player(path.c_str(), 0);
    std::string reset = read_text_file(path);
    at = expected.find("pad.B = axis:5:-");
    expected.replace(at, 16, "pad.B = button:0");
    EXPECT_EQ(reset, expected);
}

TEST(GenesisBinds, RepeatedSectionsAndLinesAllTakeTheValue) {
    TempDir dir;
    std::string path =
        genesis_fixture(dir, "[input.p1]\nkey.Up = 1\nkey.Up = 2\npad.A =     none\n[x]\n[input.p1]\nkey.Up = 3\n");
    // The last of the repeated lines wins, even from a second section of the same name.
    EXPECT_EQ(genesis_key_get(path.c_str(), 0, kGenUp), 3);
    // Because the last line wins on reading, changing only the first one would leave the old 3 in
    // force. The setter therefore rewrites all three.
    genesis_key_set(path.c_str(), 0, kGenUp, 9);
    genesis_pad_set(path.c_str(), 0, kGenA, kGenesisPadAxis, 12345, -1);  // a longer line in its place
    std::string copy = dir.file("copy.ini");
    write_text_file(copy, read_text_file(path));
    EXPECT_EQ(genesis_key_get(copy.c_str(), 0, kGenUp), 9);
    expect_pad(copy, 0, kGenA, kGenesisPadAxis, 12345, -1);
    std::string text = read_text_file(path);
    // 54 characters cover the section line (11), two key lines (11 each) and the longer pad line
    // (21).
    EXPECT_EQ(text.substr(0, 54), "[input.p1]\nkey.Up = 9\nkey.Up = 9\npad.A = axis:12345:-\n");
    // Nothing is added to the second section: it still ends the file with its single key line.
    EXPECT_EQ(text.substr(text.size() - 26), "[x]\n[input.p1]\nkey.Up = 9\n");
}

TEST(GenesisBinds, SettersCheckTheirInput) {
    TempDir dir;
    std::string path = dir.file("settings.ini");
    // None of the calls down to the reset may write: each has a key code, player, kind, index or
    // input out of range.
    genesis_key_set(path.c_str(), 0, kGenUp, 512);
    genesis_key_set(path.c_str(), 0, kGenUp, -1);
    genesis_key_set(path.c_str(), 4, kGenUp, 5);
    genesis_pad_set(path.c_str(), 0, kGenUp, 3, 1, 0);
    genesis_pad_set(path.c_str(), 0, kGenUp, kGenesisPadButton, -1, 0);
    genesis_pad_set(path.c_str(), 0, 12, kGenesisPadButton, 1, 0);
    genesis_bindings_reset_player(path.c_str(), 4);
    EXPECT_EQ(read_text_file(path), "");
    genesis_pad_set(path.c_str(), 2, kGenUp, kGenesisPadAxis, 1, 0);  // sign 0: positive
    // A binding of kind none drops the index and sign it was given, so 7 and 7 read back as zeros.
    genesis_pad_set(path.c_str(), 2, kGenDown, kGenesisPadNone, 7, 7);
    std::string copy = dir.file("copy.ini");
    write_text_file(copy, read_text_file(path));
    expect_pad(copy, 2, kGenUp, kGenesisPadAxis, 1, 1);
    expect_pad(copy, 2, kGenDown, kGenesisPadNone, 0, 0);
    // The positive sign is written out as "+", although the reader also takes an axis without one.
    EXPECT_NE(read_text_file(copy).find("pad.Up = axis:1:+\n"), std::string::npos);
}

TEST(GenesisBinds, SaveBeforeAnyReadWritesTheFilesOwnBindings) {
    TempDir dir;
    std::string path = genesis_fixture(dir, "[input.p1]\nkey.Up=5\n");
    // The save has to load the file first. If it wrote the built-in defaults instead, key.Up would
    // go from 5 to 82.
    genesis_bindings_save(path.c_str(), 0);
    // The first 34 characters hold the section line, the player's own "key.Up=5" in its tight
    // spelling, and the first missing line added after it.
    EXPECT_EQ(read_text_file(path).substr(0, 34), "[input.p1]\nkey.Up=5\nkey.Down = 81\n");
}
