/*
 * Checks how N64 keyboard and gamepad bindings are read from a text file, looked up, labelled,
 * changed and written back. The module keeps the bindings in memory, so a lookup made right after
 * a change does not prove what is on disk. Tests that care about the file either compare its text
 * or call n64_input_cfg_load before looking again. A binding is addressed by device, input and
 * slot, and holds a kind and a value.
 */
#include "launcher/panels/bindings/other_binds.h"
#include "runtime/common/os.h"
#include "tests/panels/binding_file_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

// Indexes into the module's tables, limited to those the tests name. Others appear as bare
// numbers: 8 is L, 9 is R, and 17 is STICK_RIGHT, the last input.
enum { kKb = 0, kPad = 1, kN64A = 0, kN64B = 1, kN64Z = 2, kN64Start = 3, kN64CUp = 10 };

N64Binding get(const std::string& path, int device, int input, int slot) {
    N64Binding b{};
    n64_input_cfg_get(path.c_str(), device, input, slot, &b.kind, &b.value);
    return b;
}

void expect_binding(const std::string& path, int device, int input, int slot, int32_t kind, int32_t value) {
    N64Binding b = get(path, device, input, slot);
    EXPECT_EQ(b.kind, kind) << device << "." << kN64InputNames[input] << "." << slot;
    EXPECT_EQ(b.value, value) << device << "." << kN64InputNames[input] << "." << slot;
}

// The explicit load makes the module take in the text just written instead of relying on a first
// lookup to do so.
std::string load_text(const TempDir& dir, const char* name, const std::string& text) {
    std::string path = dir.file(name);
    write_text_file(path, text);
    n64_input_cfg_load(path.c_str());
    return path;
}

}  // namespace

// An input may have a default in both slots, as Z has on the keyboard with 225 and 44, or in the
// first slot alone, as A has. An empty slot reads as kind none with value -1.
TEST(N64InputCfg, MissingFileGivesTheDefaults) {
    TempDir dir;
    std::string path = dir.file("input.cfg");
    expect_binding(path, kKb, kN64A, 0, kN64BindKey, 27);
    expect_binding(path, kKb, kN64A, 1, kN64BindNone, -1);
    expect_binding(path, kKb, kN64Z, 1, kN64BindKey, 44);
    expect_binding(path, kPad, kN64Z, 0, kN64BindAxisPlus, 4);
    expect_binding(path, kPad, kN64CUp, 0, kN64BindAxisMinus, 3);
    expect_binding(path, kPad, 17, 0, kN64BindAxisPlus, 0);
    // Reading is not writing.
    EXPECT_EQ(read_text_file(path), "");
}

TEST(N64InputCfg, OutOfRangeQueriesReportNone) {
    TempDir dir;
    std::string path = dir.file("input.cfg");
    // Each row puts one coordinate just outside its range and leaves the others valid. The ranges
    // are devices 0 to 1, inputs 0 to 17 and slots 0 to 1.
    const int cases[][3] = {{-1, 0, 0}, {2, 0, 0}, {0, -1, 0}, {0, 18, 0}, {0, 0, -1}, {0, 0, 2}};
    for (const auto& c : cases) expect_binding(path, c[0], c[1], c[2], kN64BindNone, -1);
    // Starts at a kind other than the expected one, so the check fails if the call leaves it
    // alone.
    int32_t kind = 5;
    n64_input_cfg_get(path.c_str(), 0, 0, 0, &kind, nullptr);  // either output may be absent
    EXPECT_EQ(kind, kN64BindKey);
}

// A line for slot 0 also clears slot 1 of the same input, so the order of lines matters. A line
// that breaks a rule is passed over and its input keeps what it had, which is how the default
// shows through in several checks below.
TEST(N64InputCfg, ReaderRules) {
    TempDir dir;
    std::string path = load_text(dir, "input.cfg",
                                 "# comment kb.B.0=key:1\n"
                                 "kb.A.0=none\n"          // unbinds both slots of A
                                 "kb.Z.1=key:5\n"         // before its slot 0 line: lost
                                 "kb.Z.0=key:6\n"
                                 "kb.START.0=key:7\n"
                                 "kb.START.1=key:8\n"     // after slot 0: kept
                                 "kb.B.2=key:9\n"         // no slot 2
                                 "joy.B.0=key:9\n"        // no such device
                                 "kb.b.0=key:9\n"         // names are case-sensitive
                                 "kb.B.0= key:9\n"        // a space after '=' spoils the field
                                 "kb.L.0 =key:10\n"       // a space before it does not
                                 "kb.R.0=key: 9 trailing\n"
                                 "pad.C_UP.0=joyaxis-:2\r\n"
                                 "pad.A.0=button:-3\n"
                                 "pad.B.0=key:99999999999\n"  // does not fit: skipped
                                 "pad.START.0=spin:1\n"
                                 "kb.DPAD_UP.0\n");
    expect_binding(path, kKb, kN64A, 0, kN64BindNone, -1);
    expect_binding(path, kKb, kN64A, 1, kN64BindNone, -1);
    expect_binding(path, kKb, kN64Z, 0, kN64BindKey, 6);
    // Neither the file's 5 nor the default 44 is left, because the later slot 0 line cleared this
    // slot.
    expect_binding(path, kKb, kN64Z, 1, kN64BindNone, -1);
    expect_binding(path, kKb, kN64Start, 0, kN64BindKey, 7);
    expect_binding(path, kKb, kN64Start, 1, kN64BindKey, 8);
    // The default survives five lines that look like bindings for B: one commented out, one with a
    // bad slot, one with a bad device, one in lower case and one with a space after the equals
    // sign.
    expect_binding(path, kKb, kN64B, 0, kN64BindKey, 29);
    expect_binding(path, kKb, 8, 0, kN64BindKey, 10);
    expect_binding(path, kKb, 9, 0, kN64BindKey, 9);
    expect_binding(path, kPad, kN64CUp, 0, kN64BindJoyAxisMinus, 2);
    // The reader takes a negative button number, although the setter refuses one.
    expect_binding(path, kPad, kN64A, 0, kN64BindButton, -3);
    // 99999999999 is beyond the 32-bit maximum of 2147483647. The whole line is dropped, so the
    // default button 1 remains instead of a wrapped key number.
    expect_binding(path, kPad, kN64B, 0, kN64BindButton, 1);
    expect_binding(path, kPad, kN64Start, 0, kN64BindButton, 6);
}

// Blanks after the colon and text after the digits are accepted, so "key:  15x" gives 15, while a
// leading blank, a capital letter or an axis without a sign is refused. The word none is not a
// binding to this parser, though the file reader does accept it for a slot.
TEST(N64InputCfg, FieldParse) {
    struct Case {
        const char* text;
        int ok;
        int32_t kind, value;
    } cases[] = {
        {"key:27", 1, 1, 27},       {"button:3", 1, 2, 3},     {"axis+:4", 1, 3, 4},   {"axis-:1", 1, 4, 1},
        {"joybtn:12", 1, 5, 12},    {"joyaxis+:0", 1, 6, 0},   {"joyaxis-:7", 1, 7, 7}, {"key:  15x", 1, 1, 15},
        {"key", 0, 0, 0},           {"key:", 0, 0, 0},         {"Key:1", 0, 0, 0},     {"none", 0, 0, 0},
        {" key:1", 0, 0, 0},        {"axis:1", 0, 0, 0},       {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        N64Binding b{-9, -9};
        EXPECT_EQ(n64_binding_parse(c.text, &b), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(b.kind, c.kind) << c.text;
            EXPECT_EQ(b.value, c.value) << c.text;
        }
    }
    EXPECT_EQ(n64_binding_parse(nullptr, nullptr), 0);
}

// A key or button number without a name still gets a label: keys show their number, as in Key 300,
// while a button or axis outside its names falls back to Button, Axis+ or Axis-. Kind 0 and the
// unknown kind 8 both show a dash, written as its UTF-8 bytes.
TEST(N64InputCfg, Labels) {
    struct Case {
        int32_t kind, value;
        const char* label;
    } cases[] = {
        {1, 4, "A"},           {1, 225, "Left Shift"},  {1, 300, "Key 300"},  {1, 0, "Key 0"},
        {1, 9999, "Key 9999"}, {2, 0, "A"},             {2, 6, "Start"},      {2, 14, "D-Pad Right"},
        {2, 20, "Button"},     {2, -1, "Button"},       {3, 0, "L-Stick Right"}, {3, 5, "RT"},
        {3, 6, "Axis+"},       {4, 1, "L-Stick Up"},    {4, 3, "R-Stick Up"}, {4, 9, "Axis-"},
        {5, 3, "Btn 3"},       {6, 2, "Axis 2+"},       {7, 2, "Axis 2-"},    {0, -1, "\xE2\x80\x94"},
        {8, 1, "\xE2\x80\x94"},
    };
    for (const Case& c : cases) {
        char out[32];
        n64_binding_label(c.kind, c.value, out, sizeof out);
        EXPECT_STREQ(out, c.label) << c.kind << ":" << c.value;
    }
    // Six bytes hold five characters and the terminator.
    char small[6];
    n64_binding_label(3, 1, small, sizeof small);
    EXPECT_STREQ(small, "L-Sti");
}

TEST(N64InputCfg, FreshFileHasTheHeaderAndEverySlot) {
    TempDir dir;
    std::string path = dir.file("input.cfg");
    // Setting one slot on a missing file writes out the whole table, so the defaults of the other
    // slots end up in the file as well. A binding of kind none is written as the bare word, and
    // its value 0 is lost.
    n64_input_cfg_set(path.c_str(), kKb, kN64A, 0, kN64BindNone, 0);
    std::string text = read_text_file(path);
    // Searching backwards from position 0 can match at the very start only, so this is a check
    // that the text begins with the header and these lines.
    EXPECT_EQ(text.rfind("# Brambleton input bindings - managed by the launcher's\n"
                         "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
                         "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
                         "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n"
                         "kb.A.0=none\nkb.A.1=none\nkb.B.0=key:29\nkb.B.1=none\nkb.Z.0=key:225\nkb.Z.1=key:44\n",
                         0),
              0u);
    EXPECT_NE(text.find("\npad.STICK_RIGHT.0=axis+:0\npad.STICK_RIGHT.1=none\n"), std::string::npos);
    // The unbound slot stays unbound when the file is read again.
    n64_input_cfg_load(path.c_str());
    expect_binding(path, kKb, kN64A, 0, kN64BindNone, -1);
    expect_binding(path, kKb, kN64Z, 1, kN64BindKey, 44);
}

TEST(N64InputCfg, SetterChecksItsInput) {
    TempDir dir;
    std::string path = dir.file("input.cfg");
    // Valid kinds run from 0 to 7. Keys must lie between 1 and 511, so 0 and 512 stand just
    // outside, and a button may not be negative.
    const int32_t refused[][2] = {{-1, 0}, {8, 0}, {kN64BindKey, 0}, {kN64BindKey, 512}, {kN64BindButton, -1}};
    for (const auto& r : refused) n64_input_cfg_set(path.c_str(), kPad, kN64A, 0, r[0], r[1]);
    n64_input_cfg_set(path.c_str(), 2, kN64A, 0, kN64BindButton, 1);
    n64_input_cfg_set(path.c_str(), kKb, kN64A, 2, kN64BindButton, 1);
    // A refused change must not create the file either.
    EXPECT_EQ(read_text_file(path), "");
    n64_input_cfg_set(path.c_str(), kPad, kN64A, 1, kN64BindJoyButton, 40);
    n64_input_cfg_load(path.c_str());
    expect_binding(path, kPad, kN64A, 0, kN64BindButton, 0);
    expect_binding(path, kPad, kN64A, 1, kN64BindJoyButton, 40);
}

// A file the N64 runtime or a player wrote: its comments, unknown lines and
// order stay; each input's lines are written where its first line was.
TEST(N64InputCfg, RewriteChangesOnlyItsOwnLines) {
    TempDir dir;
    // Holds two things the module does not know, the rumble setting and an input called MENU, and
    // uses CRLF line ends. The expected text shows the missing inputs added after the last line
    // with the same line ends.
    const std::string before =
        "# my own notes\r\n"
        "kb.A.0=key:4\r\n"
        "kb.A.1=key:5\r\n"
        "rumble=on\r\n"
        "kb.MENU.0=key:9\r\n"
        "\r\n";
    std::string path = load_text(dir, "input.cfg", before);
    n64_input_cfg_set(path.c_str(), kKb, kN64A, 1, kN64BindKey, 6);
    std::string after = read_text_file(path);
    std::string expected_start =
        "# my own notes\r\n"
        "kb.A.0=key:4\r\n"
        "kb.A.1=key:6\r\n"
        "rumble=on\r\n"
        "kb.MENU.0=key:9\r\n"
        "\r\n"
        "kb.B.0=key:29\r\n"
        "kb.B.1=none\r\n";
    EXPECT_EQ(after.substr(0, expected_start.size()), expected_start);
    // A second change moves nothing else.
    n64_input_cfg_set(path.c_str(), kPad, kN64Start, 0, kN64BindButton, 7);
    std::string again = read_text_file(path);
    std::string expected = after;
    size_t at = expected.find("pad.START.0=button:6");
    ASSERT_NE(at, std::string::npos);
    // The old line is 20 characters long, and only its last digit differs in the new one.
    expected.replace(at, 20, "pad.START.0=button:7");
    EXPECT_EQ(again, expected);
}

TEST(N64InputCfg, LinesOfAnInputAreWrittenTogetherInSlotOrder) {
    TempDir dir;
    // Slot 1 before slot 0, and a repeated line: the rewrite puts both
    // slots where the first one stood, so slot 1 survives the next read.
    std::string path = load_text(dir, "input.cfg", "x=1\nkb.Z.1=key:5\ny=2\nkb.Z.0=key:6\nkb.Z.0=key:6\nz=3\n");
    // Slot 1 stands before slot 0 in the file, so loading dropped its key 5. Setting it again is a
    // real change and triggers the rewrite.
    n64_input_cfg_set(path.c_str(), kKb, kN64Z, 1, kN64BindKey, 5);
    std::string text = read_text_file(path);
    // These 37 characters reach just past z=3. The lines added for the other inputs follow, so the
    // whole text is not compared.
    EXPECT_EQ(text.substr(0, 37), "x=1\nkb.Z.0=key:6\nkb.Z.1=key:5\ny=2\nz=3");
    n64_input_cfg_load(path.c_str());
    expect_binding(path, kKb, kN64Z, 0, kN64BindKey, 6);
    expect_binding(path, kKb, kN64Z, 1, kN64BindKey, 5);
}

TEST(N64InputCfg, ResetPadRewritesBothDevicesFromTheTable) {
    TempDir dir;
    std::string path = load_text(dir, "input.cfg", "kb.A.0=key:4\npad.A.0=button:3\n");
    n64_input_cfg_reset_device(path.c_str(), kPad);
    n64_input_cfg_load(path.c_str());
    // The keyboard keeps its key 4 while the pad is reset; each call restores the defaults of the
    // device it names.
    expect_binding(path, kKb, kN64A, 0, kN64BindKey, 4);
    expect_binding(path, kPad, kN64A, 0, kN64BindButton, 0);
    n64_input_cfg_reset_device(path.c_str(), kKb);
    n64_input_cfg_load(path.c_str());
    expect_binding(path, kKb, kN64A, 0, kN64BindKey, 27);
    // No such device: nothing happens.
    std::string text = read_text_file(path);
    n64_input_cfg_reset_device(path.c_str(), 2);
    EXPECT_EQ(read_text_file(path), text);
}

TEST(N64InputCfg, UnwritableFileIsLeftAlone) {
    TempDir dir;
    // A folder where the file should be: the change is kept in memory only.
    std::string path = dir.file("input.cfg");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    n64_input_cfg_set(path.c_str(), kKb, kN64A, 0, kN64BindKey, 5);
    // The default here is 27, so reading 5 shows that the change was kept although the file could
    // not be written.
    expect_binding(path, kKb, kN64A, 0, kN64BindKey, 5);
    EXPECT_TRUE(os_is_directory(path.c_str()));
}

TEST(N64InputCfg, SaveBeforeAnyReadWritesTheFilesOwnBindings) {
    TempDir dir;
    std::string path = dir.file("first.cfg");
    write_text_file(path, "kb.A.0=key:4\n");
    // Nothing has loaded this path yet, so the save has to read it first. Otherwise it would
    // overwrite key 4 with the default 27.
    n64_input_cfg_save(path.c_str());
    EXPECT_EQ(read_text_file(path).substr(0, 28), "kb.A.0=key:4\nkb.A.1=none\nkb.");
}
