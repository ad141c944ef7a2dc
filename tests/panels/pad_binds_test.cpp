/*
 * Checks the INI file that holds gamepad bindings for PSX and N64, through one shared store driven
 * by a table per console. The [mapping] section gives sources for all pads, [mapping.<key>]
 * overrides them for one device, and [gamepads] holds device names. A store stays in memory for
 * its table and its last path, so the tests release the stores whenever the next call has to read
 * the disk. Opening a file can already rewrite it, to create it, repair it or add missing lines,
 * and each change is written at once. The last test covers only the helper that builds a path
 * beside another file.
 */
#include "launcher/panels/bindings/pad_binds.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/panels/panels_fixture.h"
#include "tests/support/dump_files.h"
#include "tests/support/temp_dir.h"

namespace {



// Splits at line feeds and keeps empty lines in between, but a final line feed does not add an
// empty line. Carriage returns stay on the line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Index of an input by name, so cases read as the file does.
int input_of(const PadBindsSpec& spec, const char* name) {
    // Input indexes differ between the tables, so each lookup goes through the names of the table
    // in use.
    for (int i = 0; i < spec.action_count; ++i)
        if (std::string(spec.action_names[i]) == name) return i;
    // This records a failure without stopping the test. The -1 returned is out of range, which the
    // binding calls refuse and the label call shows as unbound.
    ADD_FAILURE() << "no input " << name;
    return -1;
}

// An empty key asks for the [mapping] source itself. The call opens the store if needed, so it can
// also repair or extend the file. The buffer takes at most 47 characters and the terminator.
std::string label(const PadBindsSpec& spec, const std::string& path, const char* key, const char* input) {
    char out[48];
    pad_binds_binding_label(&spec, path.c_str(), key, input_of(spec, input), out, sizeof out);
    return out;
}

// Has 32 characters; the shortened device label is expected to show the last eight, 10010000.
const char kKey32[] = "030000005e0400008e02000010010000";

// Stores outlive a test, so they are released on both sides of each one. Without that, a store
// kept by one test could take up a place or hold old contents in the next.
class PadBinds : public testing::Test {
protected:
    void SetUp() override { pad_binds_release_stores(); }
    void TearDown() override { pad_binds_release_stores(); }
    // Must stay declared before path, whose initializer calls it; members are set up in the order
    // of their declaration.
    TempDir dir;
    std::string path = dir.file("input.ini");
};

TEST_F(PadBinds, MissingFileIsCreatedFromTheSpecDefaults) {
    struct Case {
        const PadBindsSpec* spec;
        const char* first_line;
        const char* padded_line;  // the name column is the table's width
        int lines_after_header;
    };
    // The counts are one section line, the inputs and one blank line: 1 + 24 + 1 = 26 for the PSX
    // and 1 + 18 + 1 = 20 for the N64.
    const Case cases[] = {
        {&g_psx_pad_binds_spec, "; Quorvane input mapping. PSX buttons are active when any listed", "cross     = a",
         26},
        {&g_n64_pad_binds_spec, "; tarnwick input mapping. An N64 input is active when its listed source is",
         "dpad_right  = dpright", 20},
    };
    for (const Case& c : cases) {
        pad_binds_release_stores();
        // Both rows use the same path, so the file of the first must go before the second can be
        // created from its own table.
        remove(path.c_str());
        ASSERT_NE(pad_binds_open(c.spec, path.c_str()), nullptr);
        std::string text = read_text_file(path);
        ASSERT_EQ(text.compare(0, strlen(c.spec->header_text), c.spec->header_text), 0) << text;
        std::vector<std::string> lines = lines_of(text.substr(strlen(c.spec->header_text)));
        ASSERT_EQ((int)lines.size(), c.lines_after_header) << text;
        EXPECT_EQ(lines.front(), "[mapping]");
        // lines_of gives an empty last line only when the text ends in two line feeds, so this
        // checks the blank line that closes the section.
        EXPECT_EQ(lines.back(), "");
        EXPECT_EQ(lines_of(text)[0], c.first_line);
        EXPECT_NE(text.find(std::string("\n") + c.padded_line + "\n"), std::string::npos) << text;
        EXPECT_EQ(pad_binds_device_count(c.spec, path.c_str()), 0);
    }
}

TEST_F(PadBinds, DevicesAreWrittenInSlotOrderWithNamesInGamepads) {
    // Saved against alphabetical order on purpose: the file must follow the order in which the
    // devices were added, with bbbb before aaaa.
    ASSERT_TRUE(psx_pad_save_device(path.c_str(), "bbbb", "Second Pad", 0, 30));
    ASSERT_TRUE(psx_pad_save_device(path.c_str(), "aaaa", "", 0, 20));
    std::string text = read_text_file(path);
    std::string tail = text.substr(strlen(g_psx_pad_binds_spec.header_text));
    std::vector<std::string> lines = lines_of(tail);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[gamepads]");
    EXPECT_EQ(lines[1], "bbbb = Second Pad");
    EXPECT_EQ(lines[2], "");  // the unnamed pad has no line
    // A new device is written with the default sources filled in, after its deadzone and name
    // flag.
    size_t first = text.find("[mapping.bbbb]\ndeadzone  = 30\nname_custom = 0\nup        = dpup\n");
    size_t second = text.find("[mapping.aaaa]\ndeadzone  = 20\n");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_LT(text.find("[mapping]\n"), first);
}

// A direction that points at the default of another direction is put back to its own default. In
// the second row down has moved to x, so up may keep dpdown and the file is not touched. Sources
// other than directions, such as y, are left alone.
TEST_F(PadBinds, DirectionBoundToAnotherDirectionsDefaultIsRepairedAtOpen) {
    struct Case {
        const PadBindsSpec* spec;
        const char* mapping;
        const char* input;
        const char* expected;
        bool rewritten;
    };
    // The PSX rows carry an ls_up line because a PSX file without stick lines is extended at open.
    // The rewritten flag could then not tell a repair from that.
    const Case cases[] = {
        {&g_psx_pad_binds_spec, "up = dpdown\nls_up = lefty-\n", "up", "dpup", true},
        {&g_psx_pad_binds_spec, "up = dpdown\ndown = x\nls_up = lefty-\n", "up", "dpdown", false},
        {&g_psx_pad_binds_spec, "up = y\nls_up = lefty-\n", "up", "y", false},
        // The N64 range is the d-pad, not the first four inputs.
        {&g_n64_pad_binds_spec, "dpad_left = dpright\n", "dpad_left", "dpleft", true},
        {&g_n64_pad_binds_spec, "a = b\n", "a", "b", false},
    };
    for (const Case& c : cases) {
        pad_binds_release_stores();
        std::string text = std::string("; mine\n[mapping]\n") + c.mapping;
        put_text(path, text);
        EXPECT_EQ(label(*c.spec, path, "", c.input), c.expected) << c.mapping;
        // The label call above opened the store, so a repair has already reached the disk by now.
        EXPECT_EQ(read_text_file(path) != text, c.rewritten) << c.mapping;
    }
    // A device's own sources are repaired the same way.
    pad_binds_release_stores();
    put_text(path, "[mapping.pad1]\nright = dpleft\nls_up = lefty-\n");
    EXPECT_EQ(label(g_psx_pad_binds_spec, path, "pad1", "right"), "dpright");
    // That file had no line of its own, so the rewrite starts with the header.
    std::string repaired = read_text_file(path);
    EXPECT_EQ(repaired.rfind(g_psx_pad_binds_spec.header_text, 0), 0u) << repaired;
    // The repaired line is written in the padded layout, while the untouched ls_up line keeps its
    // own spacing.
    EXPECT_NE(repaired.find("[mapping.pad1]\nright     = dpright\nls_up = lefty-\n"), std::string::npos) << repaired;
}

TEST_F(PadBinds, SourcesAreReadAsTheirFirstEntryLowerCased) {
    struct Case {
        const char* value;
        const char* shown;
    };
    // The last value has 52 characters and is shown cut to 47. The three values that mean no
    // source fall through to the y that [mapping] gives triangle.
    const Case cases[] = {
        {"a, b", "a"},
        {"  LeftX+  ", "leftx+"},
        {"none", "y"},  // empty for the device: the [mapping] source shows
        {"Disabled", "y"},
        {"", "y"},
        {"0123456789012345678901234567890123456789012345678901", "01234567890123456789012345678901234567890123456"},
    };
    for (const Case& c : cases) {
        pad_binds_release_stores();
        put_text(
            path, std::string("[mapping]\ntriangle = y\nls_up = lefty-\n[mapping.pad1]\ntriangle = ") + c.value + "\n");
        EXPECT_EQ(label(g_psx_pad_binds_spec, path, "pad1", "triangle"), c.shown) << c.value;
    }
}

TEST_F(PadBinds, LabelFallsBackFromDeviceToMappingToDefaultToUnbound) {
    // A spec whose second input has no default shows the end of the chain.
    static const char* const names[] = {"fire", "jump"};
    static const char* const defaults[] = {"a", ""};
    // The 2 is the number of inputs and the 5 is the deadzone for devices that have none of their
    // own. Both inputs are bare names, so no console rules come into play.
    static const PadBindsSpec spec = {names, defaults, 2, 0, 5, 0, "; test\n", nullptr, 0};
    put_text(
        path,
        "[mapping]\nfire = none\njump = none\n[mapping.pad1]\nfire = none\njump = x\n[mapping.pad2]\njump = none\n");
    EXPECT_EQ(label(spec, path, "pad1", "jump"), "x");
    // Both the device and [mapping] say none, so the table's default a is reached.
    EXPECT_EQ(label(spec, path, "pad1", "fire"), "a");
    // Jump has no source in the device, in [mapping] or in the table, which leaves the unbound
    // text.
    EXPECT_EQ(label(spec, path, "pad2", "jump"), "(unbound)");
    EXPECT_EQ(label(spec, path, "nosuchpad", "fire"), "a");
    put_text(path, "[mapping]\njump = b\n[mapping.pad1]\njump = none\n");
    // The store still holds the earlier contents of this path, so it has to be dropped before the
    // new text is seen.
    pad_binds_release_stores();
    EXPECT_EQ(label(spec, path, "pad1", "jump"), "b");

    char out[8] = "junk";
    pad_binds_binding_label(&spec, path.c_str(), "pad1", 2, out, sizeof out);
    EXPECT_STREQ(out, "(unboun");  // out of range, cut to the buffer
    pad_binds_binding_label(&spec, path.c_str(), "pad1", -1, out, 0);
    EXPECT_STREQ(out, "(unboun");  // no room: untouched
}

TEST_F(PadBinds, DeviceLabelsAndNames) {
    // The first three devices come from [gamepads] in file order. The device called plain has a
    // section but no name line, and is added after them.
    put_text(path, std::string("[gamepads]\n") + kKey32 + " = Gamepad\nabcdef = Gamepad\nnamed = Arcade Stick\n" +
                         "[mapping.plain]\nls_up = lefty-\n");
    struct Case {
        int index;
        const char* key;
        const char* label;
    };
    // The stored name Gamepad counts as generic: a long key gets Controller with its last eight
    // characters, a short key just Controller. The expected label is split in two literals because
    // the digits after \xa6 would otherwise be read as part of the escape.
    const Case cases[] = {
        {0, kKey32,
         "Controller \xe2\x80\xa6"
         "10010000"},
        {1, "abcdef", "Controller"},
        {2, "named", "Arcade Stick"},
        {3, "plain", "Controller"},
    };
    EXPECT_EQ(psx_pad_device_count(path.c_str()), 4);
    for (const Case& c : cases) {
        char key[40], text[64];
        ASSERT_EQ(psx_pad_device_at(path.c_str(), c.index, key, sizeof key, text, sizeof text), 1);
        EXPECT_STREQ(key, c.key);
        EXPECT_STREQ(text, c.label);
    }
    char key[4];
    // The label output may be left out, and a key buffer of four bytes receives three characters
    // and the terminator.
    EXPECT_EQ(psx_pad_device_at(path.c_str(), 0, key, sizeof key, nullptr, 0), 1);
    EXPECT_STREQ(key, "030");
    EXPECT_EQ(psx_pad_device_at(path.c_str(), 4, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(psx_pad_device_at(path.c_str(), -1, nullptr, 0, nullptr, 0), 0);

    char name[64] = "junk";
    psx_pad_device_name(path.c_str(), "named", name, sizeof name);
    EXPECT_STREQ(name, "Arcade Stick");
    psx_pad_device_name(path.c_str(), "plain", name, sizeof name);
    // Unlike the device label, the name is returned as stored, so a device without one gives an
    // empty string and not Controller.
    EXPECT_STREQ(name, "");
    // The caller's key is matched in the file's lower case.
    psx_pad_device_name(path.c_str(), "NAMED", name, sizeof name);
    EXPECT_STREQ(name, "Arcade Stick");
}

TEST_F(PadBinds, GamepadsNameWinsOverTheSectionsNameLine) {
    // The section of pad1 stands before [gamepads] and that of pad2 after it, so the [gamepads]
    // name has to win whichever is read first. The section's name counts when there is no other,
    // as for pad3.
    put_text(path,
               "[mapping.pad1]\nname = From Section\nname_custom = 7\ndeadzone = 12.7\n"
               "[gamepads]\npad1 = From Gamepads\npad2 = Listed First\n"
               "[mapping.pad2]\nname = Ignored\ndeadzone = -4\n[mapping.pad3]\nname = Only Here\ndeadzone = 250\n");
    struct Case {
        const char* key;
        const char* name;
        int custom;
        int deadzone;
    };
    // The name flag 7 is reduced to 1. Deadzones lose their fraction and are held within 0 to 100,
    // so 12.7 gives 12, -4 gives 0 and 250 gives 100.
    const Case cases[] = {
        {"pad1", "From Gamepads", 1, 12},
        {"pad2", "Listed First", 0, 0},
        {"pad3", "Only Here", 0, 100},
    };
    for (const Case& c : cases) {
        char name[64];
        psx_pad_device_name(path.c_str(), c.key, name, sizeof name);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(psx_pad_has_custom_name(path.c_str(), c.key), c.custom) << c.key;
        EXPECT_EQ(psx_pad_get_deadzone(path.c_str(), c.key), c.deadzone) << c.key;
    }
    // An unknown or empty key reports the PSX default deadzone of 10.
    EXPECT_EQ(psx_pad_get_deadzone(path.c_str(), "unknown"), 10);
    EXPECT_EQ(psx_pad_get_deadzone(path.c_str(), ""), 10);
    EXPECT_EQ(psx_pad_has_custom_name(path.c_str(), nullptr), 0);
}

// A name longer than a device keeps is cut; where the cut ends in a blank
// the blank goes too, since the rewritten file is read back trimmed.
TEST_F(PadBinds, ACutNameReadsBackAsItWasKept) {
    // With 62 letters the blank is character 63, the last one that fits in 64 bytes beside the
    // terminator. The cut falls right after it, and trimming brings the name back to 62.
    const std::string kept(62, 'x');
    put_text(path, "[gamepads]\npad1 = " + kept + " and more\n");
    char name[64];
    psx_pad_device_name(path.c_str(), "pad1", name, sizeof name);
    EXPECT_EQ(name, kept);
    // Opening this file extended it, since it has no stick lines, so the second read gets the text
    // as the store left it.
    pad_binds_release_stores();
    psx_pad_device_name(path.c_str(), "pad1", name, sizeof name);
    EXPECT_EQ(name, kept) << "after the file was rewritten";
}

TEST_F(PadBinds, SaveDeviceClampsTheDeadzoneAndKeepsItAcrossReads) {
    struct Case {
        const PadBindsSpec* spec;
        int given;
        int stored;
    };
    // A deadzone of -1 asks for the table's default, 10 for the PSX and 15 for the N64. A deadzone
    // of 0 is a real value and is kept.
    const Case cases[] = {
        {&g_psx_pad_binds_spec, -1, 10}, {&g_n64_pad_binds_spec, -1, 15}, {&g_psx_pad_binds_spec, 150, 100},
        {&g_n64_pad_binds_spec, 0, 0},   {&g_psx_pad_binds_spec, 42, 42},
    };
    for (const Case& c : cases) {
        pad_binds_release_stores();
        remove(path.c_str());
        ASSERT_TRUE(pad_binds_save_device(c.spec, path.c_str(), "pad1", "Pad", 1, c.given));
        // Forces the checks to read what was written, not what the store remembers.
        pad_binds_release_stores();
        EXPECT_EQ(pad_binds_get_deadzone(c.spec, path.c_str(), "pad1"), c.stored) << c.given;
        EXPECT_EQ(pad_binds_has_custom_name(c.spec, path.c_str(), "pad1"), 1);
    }
    // An empty name keeps the stored one; the flag is set as given.
    pad_binds_release_stores();
    remove(path.c_str());
    ASSERT_TRUE(n64_pad_save_device(path.c_str(), "pad1", "Pad", 1, 5));
    // The flag drops from 1 to 0 here while the name stays, so the two are stored independently.
    ASSERT_TRUE(n64_pad_save_device(path.c_str(), "pad1", "", 0, 5));
    pad_binds_release_stores();
    char name[64];
    pad_binds_device_name(&g_n64_pad_binds_spec, path.c_str(), "pad1", name, sizeof name);
    EXPECT_STREQ(name, "Pad");
    EXPECT_EQ(n64_pad_has_custom_name(path.c_str(), "pad1"), 0);
}

TEST_F(PadBinds, RenameResetSetAndForgetChangeTheFileAtOnce) {
    // Renaming a device that does not exist yet creates it. The blanks around the name are
    // removed, and the custom name flag is set without being asked for.
    ASSERT_TRUE(psx_pad_rename_device(path.c_str(), "pad1", "  Left Hand  "));
    ASSERT_TRUE(psx_pad_save_device(path.c_str(), "pad2", "Right Hand", 0, 33));
    ASSERT_TRUE(psx_pad_set_binding(path.c_str(), "pad1", input_of(g_psx_pad_binds_spec, "cross"), "RightTrigger"));
    ASSERT_TRUE(psx_pad_set_binding(path.c_str(), "pad1", input_of(g_psx_pad_binds_spec, "circle"), "none"));

    pad_binds_release_stores();
    EXPECT_EQ(label(g_psx_pad_binds_spec, path, "pad1", "cross"), "righttrigger");
    EXPECT_EQ(label(g_psx_pad_binds_spec, path, "pad1", "circle"), "b");  // unbound: the [mapping] source
    // The unbound input is written as none, although its label shows the [mapping] source b.
    EXPECT_NE(read_text_file(path).find("circle    = none\n"), std::string::npos);
    char name[64];
    psx_pad_device_name(path.c_str(), "pad1", name, sizeof name);
    EXPECT_STREQ(name, "Left Hand");
    EXPECT_EQ(psx_pad_has_custom_name(path.c_str(), "pad1"), 1);

    // Reset gives the table's sources, not the [mapping] ones, and keeps the rest.
    std::string text = read_text_file(path);
    // The [mapping] section comes before the devices, so the first match is its own cross line.
    // The replaced text is 14 characters long, line feed included.
    text.replace(text.find("cross     = a\n"), 14, "cross     = x\n");
    put_text(path, text);
    pad_binds_release_stores();
    ASSERT_TRUE(psx_pad_reset_device(path.c_str(), "pad1"));
    pad_binds_release_stores();
    // The [mapping] source is x by now, so a reset that merely cleared the device's source would
    // show x here.
    EXPECT_EQ(label(g_psx_pad_binds_spec, path, "pad1", "cross"), "a");
    EXPECT_EQ(label(g_psx_pad_binds_spec, path, "pad1", "circle"), "b");
    EXPECT_EQ(label(g_psx_pad_binds_spec, path, "", "cross"), "x");
    psx_pad_device_name(path.c_str(), "pad1", name, sizeof name);
    EXPECT_STREQ(name, "Left Hand");

    ASSERT_TRUE(psx_pad_forget_device(path.c_str(), "pad1"));
    // No pad1 anywhere means that both its [gamepads] line and its section were removed.
    text = read_text_file(path);
    EXPECT_EQ(text.find("pad1"), std::string::npos) << text;
    EXPECT_NE(text.find("pad2 = Right Hand\n"), std::string::npos);
    EXPECT_NE(text.find("[mapping.pad2]\n"), std::string::npos);
    // The device is gone already, so a second call has nothing to forget and reports failure.
    EXPECT_FALSE(psx_pad_forget_device(path.c_str(), "pad1"));
    pad_binds_release_stores();
    EXPECT_EQ(psx_pad_device_count(path.c_str()), 1);
    EXPECT_EQ(psx_pad_get_deadzone(path.c_str(), "pad2"), 33);
}

TEST_F(PadBinds, ChangesRefuseKeysAndTextsThatWouldBreakTheFile) {
    // Each of these would be misread once written into a section header or a key line: brackets
    // end the header, an equals sign splits the key, and # or ; can start a comment.
    const char* bad_keys[] = {"", "a b", "pad]", "[pad", "k=v", "pad\nx = y", "#pad", "pad;"};
    for (const char* key : bad_keys) {
        EXPECT_FALSE(psx_pad_save_device(path.c_str(), key, "Name", 0, 10)) << key;
        EXPECT_FALSE(psx_pad_set_binding(path.c_str(), key, 0, "a")) << key;
    }
    EXPECT_FALSE(psx_pad_save_device(path.c_str(), nullptr, "Name", 0, 10));
    EXPECT_FALSE(psx_pad_rename_device(path.c_str(), "pad1", "two\nlines"));
    // A name of blanks is empty after trimming. A rename refuses that, while saving a device
    // accepts an empty name and keeps the old one.
    EXPECT_FALSE(psx_pad_rename_device(path.c_str(), "pad1", "   "));
    EXPECT_FALSE(psx_pad_rename_device(path.c_str(), "pad1", nullptr));
    EXPECT_FALSE(psx_pad_set_binding(path.c_str(), "pad1", 0, "a\nb"));
    // The PSX table has 24 inputs, so 24 is the first index past its end.
    EXPECT_FALSE(psx_pad_set_binding(path.c_str(), "pad1", 24, "a"));
    EXPECT_FALSE(psx_pad_set_binding(path.c_str(), "pad1", -1, "a"));
    // The refused calls must not leave a device behind in memory either.
    EXPECT_EQ(psx_pad_device_count(path.c_str()), 0);
    // An upper-case key is the file's lower-case one.
    ASSERT_TRUE(psx_pad_save_device(path.c_str(), "ABCD", "Pad", 0, 10));
    EXPECT_NE(read_text_file(path).find("[mapping.abcd]\n"), std::string::npos);
    EXPECT_EQ(psx_pad_get_deadzone(path.c_str(), "abcd"), 10);
}

// A hand-edited file: the runtime's section after the mappings, comments and
// lines the store does not know inside its own sections, a source list, a
// device that did not fit. A change rewrites only its own line.
TEST_F(PadBinds, RewriteChangesOnlyTheChangedLines) {
    // The text has ls_up and no misplaced direction, so opening has no reason to rewrite it. Both
    // lists, "b, a" and "a, x", are there to show that a source the store reads only in part is
    // still written back whole.
    std::string text =
        "; my notes\n"
        "\n"
        "[gamepads]\n"
        "; pads I own\n"
        "pad1 = Blue Pad\n"
        "pad2 = Red Pad\n"
        "\n"
        "[mapping]\n"
        "; swapped face buttons\n"
        "up=dpup\n"
        "cross     = b, a\n"
        "turbo     = r1\n"
        "not a setting\n"
        "ls_up     = lefty-\n"
        "\n"
        "[mapping.pad1]\n"
        "deadzone  = 12\n"
        "name_custom = 1\n"
        "name = Blue Pad\n"
        "circle    = a, x\n"
        "\n"
        "[controller]\n"
        "enabled = true\n"
        "\n"
        "[mapping.pad2]\n"
        "deadzone  = 50\n"
        "square    = disabled\n"
        "[hotkeys]\n"
        "menu = f1\n";
    put_text(path, text);
    ASSERT_EQ(psx_pad_device_count(path.c_str()), 2);
    EXPECT_EQ(read_text_file(path), text);  // current and unrepaired: left alone at open

    // The first rewrite adds what the sections lack and loses nothing:
    // the old lines are all there, in their order.
    ASSERT_TRUE(psx_pad_save_device(path.c_str(), "pad2", "", 0, 50));
    std::string first = read_text_file(path);
    std::vector<std::string> old_lines = lines_of(text), first_lines = lines_of(first);
    // Walks both lists at once and moves on in the old one at each match. Reaching its end proves
    // that the old lines are all present in their order, whatever was added between them.
    size_t next = 0;
    for (const std::string& line : first_lines)
        if (next < old_lines.size() && line == old_lines[next]) ++next;
    EXPECT_EQ(next, old_lines.size()) << first;
    size_t hotkeys = first.find("[hotkeys]");
    // Added lines go to the end of the section they belong to, so they must appear before the
    // [hotkeys] header that follows pad2.
    EXPECT_LT(first.find("square    = disabled\nname_custom = 0\nup        = dpup\n"), hotkeys) << first;
    EXPECT_EQ(first.substr(hotkeys), "[hotkeys]\nmenu = f1\n");
    EXPECT_NE(first.find("ls_up     = lefty-\ndown      = dpdown\n"), std::string::npos) << first;
    // The added lines follow the table's order but skip what the section already has: ls_up is
    // present, so ls_down comes right after select.
    EXPECT_NE(first.find("select    = back\nls_down   = lefty+\n"), std::string::npos) << first;

    // Then a change rewrites its own line and no other.
    ASSERT_TRUE(psx_pad_save_device(path.c_str(), "pad2", "", 0, 25));
    std::vector<std::string> after = lines_of(read_text_file(path));
    // Comparing line by line below makes sense only if no line was added or removed, so a
    // different count ends the test here.
    ASSERT_EQ(after.size(), first_lines.size());
    std::vector<size_t> changed;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != first_lines[i]) changed.push_back(i);
    ASSERT_EQ(changed.size(), 1u) << read_text_file(path);
    EXPECT_EQ(first_lines[changed[0]], "deadzone  = 50");
    EXPECT_EQ(after[changed[0]], "deadzone  = 25");
    // pad1's untouched list keeps both sources for the runtime.
    EXPECT_NE(first.find("circle    = a, x\n"), std::string::npos);

    // A changed source is written alone.
    pad_binds_release_stores();
    ASSERT_TRUE(psx_pad_set_binding(path.c_str(), "pad1", input_of(g_psx_pad_binds_spec, "circle"), "y"));
    std::string again = read_text_file(path);
    EXPECT_NE(again.find("circle    = y\n"), std::string::npos);
    EXPECT_EQ(again.find("a, x"), std::string::npos);
    // The same kind of list in [mapping] is not touched by a change to a device.
    EXPECT_NE(again.find("cross     = b, a\n"), std::string::npos);
    EXPECT_NE(again.find("turbo     = r1\nnot a setting\n"), std::string::npos);
}

TEST_F(PadBinds, FileWithoutStickLinesGainsThemAndKeepsItsOwnLines) {
    // Has CRLF line ends and no stick lines in either mapping section. Opening it is enough to
    // have it extended, without any change being made.
    std::string text =
        "; old layout\r\n"
        "[controller]\r\n"
        "device = 1\r\n"
        "\r\n"
        "[mapping]\r\n"
        "cross = x\r\n"
        "\r\n"
        "[mapping.pad1]\r\n"
        "deadzone = 40\r\n";
    put_text(path, text);
    ASSERT_NE(pad_binds_open(&g_psx_pad_binds_spec, path.c_str()), nullptr);
    std::string out = read_text_file(path);
    // Whatever stands before [mapping] belongs to others and must come back byte for byte.
    std::string own = text.substr(0, text.find("[mapping]"));
    EXPECT_EQ(out.compare(0, own.size(), own), 0) << out;
    // The file's own cross line keeps its narrow spacing; the added lines are padded but take over
    // the CRLF line ends.
    EXPECT_NE(out.find("[mapping]\r\ncross = x\r\nup        = dpup\r\n"), std::string::npos) << out;
    // New lines go in before the blank line that ends the section, so the gap to the next header
    // is kept.
    EXPECT_NE(out.find("rs_right  = rightx+\r\n\r\n[mapping.pad1]\r\ndeadzone = 40\r\nname_custom = 0\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("ls_up     = lefty-\r\n"), std::string::npos);
    EXPECT_EQ(label(g_psx_pad_binds_spec, path, "pad1", "cross"), "x");  // the [mapping] source
    // The N64 has no marker lines: an old file stays as it is.
    put_text(path, "[mapping]\na = b\n");
    EXPECT_EQ(label(g_n64_pad_binds_spec, path, "", "a"), "b");
    EXPECT_EQ(read_text_file(path), "[mapping]\na = b\n");
}

TEST_F(PadBinds, DevicesBeyondSixteenStayInTheFile) {
    std::string text = "; lots of pads\n[mapping]\nls_up = lefty-\n";
    // Each round repeats the [gamepads] header, so the reader also has to cope with a section that
    // is split over the file. The devices are pad00 to pad17, two more than the store can hold.
    for (int i = 0; i < 18; ++i) {
        char section[64];
        snprintf(section, sizeof section, "[gamepads]\npad%02d = Pad %d\n[mapping.pad%02d]\ndeadzone = %d\n", i, i, i,
                 i);
        text += section;
    }
    put_text(path, text);
    EXPECT_EQ(psx_pad_device_count(path.c_str()), 16);
    // The file says 17, but this device did not fit, so the default is reported.
    EXPECT_EQ(psx_pad_get_deadzone(path.c_str(), "pad17"), 10);
    EXPECT_FALSE(psx_pad_save_device(path.c_str(), "newpad", "New", 0, 10));  // no room
    // Forgetting a loaded device rewrites the file, and the lines of the two devices the store
    // never took in must survive that.
    ASSERT_TRUE(psx_pad_forget_device(path.c_str(), "pad03"));
    std::string out = read_text_file(path);
    EXPECT_EQ(out.find("pad03"), std::string::npos);
    EXPECT_NE(out.find("pad16 = Pad 16\n[mapping.pad16]\ndeadzone = 16\n"), std::string::npos) << out;
    EXPECT_NE(out.find("pad17 = Pad 17\n[mapping.pad17]\ndeadzone = 17\n"), std::string::npos) << out;
    // Read again, the first pad that did not fit takes the freed slot.
    pad_binds_release_stores();
    // Seventeen devices are left in the file: pad16 now fits as the sixteenth, while pad17 is
    // still left out.
    EXPECT_EQ(psx_pad_device_count(path.c_str()), 16);
    EXPECT_EQ(psx_pad_get_deadzone(path.c_str(), "pad16"), 16);
    EXPECT_EQ(psx_pad_get_deadzone(path.c_str(), "pad17"), 10);
}

TEST_F(PadBinds, AFileThatCannotBeReadOrWrittenIsLeftAsItWas) {
    // Unwritable: the folder is missing. The change stays in memory.
    std::string nowhere = dir.file("missing/input.ini");
    // The result tells whether the file was written. A false here does not undo the change, as the
    // next line shows.
    EXPECT_FALSE(psx_pad_save_device(nowhere.c_str(), "pad1", "Pad", 0, 44));
    EXPECT_EQ(psx_pad_get_deadzone(nowhere.c_str(), "pad1"), 44);
    struct stat st;
    // The missing folder must not be created as a side effect of the attempt.
    EXPECT_NE(stat(dir.file("missing").c_str(), &st), 0);

    // Unreadable: a folder where the file should be is never replaced.
    pad_binds_release_stores();
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    // A file inside the folder would reveal any attempt to remove or replace it.
    put_text(path + "/keep", "mine");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(psx_pad_save_device(path.c_str(), "pad1", "Pad", 0, 44));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[pad_binds]"), std::string::npos);
    EXPECT_EQ(read_text_file(path + "/keep"), "mine");
    EXPECT_EQ(psx_pad_get_deadzone(path.c_str(), "pad1"), 44);
    // The failed save must not leave a temporary file beside the path.
    EXPECT_TRUE(temporaries_of(path).empty());
}

TEST_F(PadBinds, StoresFollowTheirPathAndAFifthSpecGetsNone) {
    std::string other = dir.file("other.ini");
    ASSERT_TRUE(psx_pad_save_device(path.c_str(), "pad1", "One", 0, 11));
    ASSERT_TRUE(psx_pad_save_device(other.c_str(), "pad2", "Two", 0, 22));
    // Both paths use the PSX table and so share one store. Going back to the first path reads it
    // again, and pad2 exists only in the other file.
    EXPECT_EQ(psx_pad_get_deadzone(path.c_str(), "pad2"), 10);
    EXPECT_EQ(psx_pad_get_deadzone(other.c_str(), "pad2"), 22);
    EXPECT_EQ(psx_pad_get_deadzone(path.c_str(), "pad1"), 11);
    // Edited behind the store's back: the path it holds is not read again...
    put_text(path, "[mapping.pad1]\ndeadzone = 77\nls_up = lefty-\n");
    EXPECT_EQ(psx_pad_get_deadzone(path.c_str(), "pad1"), 11);
    EXPECT_EQ(psx_pad_get_deadzone(other.c_str(), "pad1"), 10);
    EXPECT_EQ(psx_pad_get_deadzone(path.c_str(), "pad1"), 77);  // ...until another path was used

    static const char* const names[] = {"fire"};
    static const char* const defaults[] = {"a"};
    // The entries have equal contents but are separate objects, and each is given a store of its
    // own. With the PSX and N64 tables the first two make four stores, which leaves none for the
    // third.
    static const PadBindsSpec specs[3] = {
        {names, defaults, 1, 0, 7, 0, "", nullptr, 0},
        {names, defaults, 1, 0, 7, 0, "", nullptr, 0},
        {names, defaults, 1, 0, 7, 0, "", nullptr, 0},
    };
    std::string third = dir.file("third.ini");
    ASSERT_NE(pad_binds_open(&g_n64_pad_binds_spec, third.c_str()), nullptr);
    ASSERT_NE(pad_binds_open(&specs[0], third.c_str()), nullptr);
    ASSERT_NE(pad_binds_open(&specs[1], third.c_str()), nullptr);
    testing::internal::CaptureStderr();
    // Without a store, opening returns null, and the calls below have to manage without one: the
    // deadzone comes from the table's 7, the count is 0 and saving fails.
    EXPECT_EQ(pad_binds_open(&specs[2], third.c_str()), nullptr);
    EXPECT_EQ(pad_binds_get_deadzone(&specs[2], third.c_str(), "pad1"), 7);
    EXPECT_EQ(pad_binds_device_count(&specs[2], third.c_str()), 0);
    EXPECT_FALSE(pad_binds_save_device(&specs[2], third.c_str(), "pad1", "x", 0, 1));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[pad_binds] no free store for spec"), std::string::npos) << err;
    char out[16];
    pad_binds_binding_label(&specs[2], third.c_str(), "pad1", 0, out, sizeof out);
    // The table's default a is not shown here; without a store the label goes straight to the
    // unbound text.
    EXPECT_STREQ(out, "(unbound)");
}

TEST(LauncherSiblingPath, PutsTheFileBesideThePath) {
    struct Case {
        const char* path;
        const char* name;
        int capacity;
        const char* expected;
    };
    // The name replaces whatever follows the last slash of either kind, and a path without one, or
    // none at all, leaves the name alone. An empty or null name gives an empty result instead of
    // the folder. Capacity 10 cuts the text to nine characters, /games/in.
    const Case cases[] = {
        {"/games/psx/keybinds.ini", "input.ini", 64, "/games/psx/input.ini"},
        {"C:\\games/psx\\keybinds.ini", "input.ini", 64, "C:\\games/psx\\input.ini"},
        {"keybinds.ini", "input.ini", 64, "input.ini"},
        {nullptr, "input.ini", 64, "input.ini"},
        {"/games/", "input.ini", 64, "/games/input.ini"},
        {"/games/keybinds.ini", "", 64, ""},
        {"/games/keybinds.ini", nullptr, 64, ""},
        {"/games/keybinds.ini", "input.ini", 10, "/games/in"},
    };
    for (const Case& c : cases) {
        char out[64] = "junk";
        launcher_sibling_path(c.path, c.name, out, c.capacity);
        EXPECT_STREQ(out, c.expected) << (c.path ? c.path : "(null)");
    }
    char out[64];
    // The N64 pad file has the fixed name input.ini, so it sits beside input.cfg and differs from
    // it only in its ending.
    n64_pad_file_path("/n64/input.cfg", out, sizeof out);
    EXPECT_STREQ(out, "/n64/input.ini");
}

}  // namespace
