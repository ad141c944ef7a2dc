/*
 * Checks how the NES keybinds file is read into the shared g_nes_key_table, written when it is
 * missing, completed with camera lines and edited in place. The table lives as long as the process
 * and remembers that it was loaded. Each test therefore starts from a zeroed table, and after
 * putting new text in the file it calls reload so that the table is read again. Expected files are
 * built from the original text by the same replacements the setters should make, then compared
 * whole.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/panels/bindings/keybinds_files.h"
#include "runtime/common/os.h"
#include "tests/support/dump_files.h"
#include "tests/support/temp_dir.h"

namespace {

// Input indices into a player's row of the key table. Valid inputs end at 7, so the tests use 8 as
// the first one out of range.
constexpr int kUp = 0, kA = 4, kStart = 6, kSelect = 7;

class NesKeys : public testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("keybinds.ini");
    void SetUp() override { std::memset(&g_nes_key_table, 0, sizeof g_nes_key_table); }
    // A failed ASSERT leaves only this helper, not the test that called it; the test is still
    // marked as failed.
    void put(const std::string& text) { ASSERT_TRUE(os_write_file_atomic(path.c_str(), text.data(), text.size(), nullptr)); }
    // Clears only the loaded flag. The old keys stay in the table, so the load itself has to
    // replace them.
    void reload() {
        g_nes_key_table.loaded = 0;
        nes_keybinds_init(path.c_str());
    }
};

// The complete camera section as the loader writes it. Fixtures that include it have no camera
// lines missing, so a load leaves their text as it is.
const char kCameraDefaults[] =
    "[camera]\nlook_up = Keypad 8\nlook_down = Keypad 2\nlook_left = Keypad 4\nlook_right = Keypad 6\n"
    "roll_left = Keypad 7\nroll_right = Keypad 9\nzoom_in = Keypad +\nzoom_out = Keypad -\n"
    "sprite_smaller = Keypad 1\nsprite_larger = Keypad 3\nreset = Keypad 5\ntoggle = Keypad 0\n";

TEST_F(NesKeys, MissingFileIsWrittenWholeAndReadsBack) {
    // This first read loads the table, and since there is no file it also writes one with the
    // defaults.
    EXPECT_EQ(nes_keybinds_get(path.c_str(), 0, kSelect), SDL_SCANCODE_BACKSLASH);
    const std::string text = read_text_file(path);
    EXPECT_EQ(text.rfind("# NES Controller Keybinds\n", 0), 0u);
    EXPECT_NE(text.find("[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\ndown = Down\n"
                        "left = Left\nright = Right\n\n[player2]\na = K\nb = L\nselect = Right Shift\nstart = \\\n"
                        "up = W\n"),
              std::string::npos);
    EXPECT_EQ(text.find("[player3]"), std::string::npos);
    EXPECT_NE(text.find("mouse = true\n# Show a crosshair"), std::string::npos);
    std::string camera = kCameraDefaults;
    // 9 is the length of "[camera]" with its line break, so the comment goes in as the section's
    // first line.
    camera.insert(9, "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n");
    EXPECT_NE(text.find(camera + "\n# Gamepad bindings"), std::string::npos);
    EXPECT_NE(text.find("[gamepad2]\na = a,b\nb = x,y\n"), std::string::npos);
    const std::string tail = "deadzone = 16000\nanalog = true\n\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    // Read back by a fresh table: the same keys, and nothing is rewritten.
    g_nes_key_table.keys[1][kA] = 0;
    reload();
    EXPECT_EQ(g_nes_key_table.keys[1][kA], SDL_SCANCODE_K);
    EXPECT_EQ(g_nes_key_table.keys[2][kA], 0);
    EXPECT_EQ(read_text_file(path), text);
}

TEST_F(NesKeys, SectionsZapperWordsAndCameraKeys) {
    struct Case {
        const char* word;
        int32_t on;
    };
    // Only true, yes and 1 switch a setting on, in upper or lower case. Any other word, "on"
    // included, switches it off.
    const Case cases[] = {{"true", 1}, {"TRUE", 1}, {"Yes", 1}, {"1", 1}, {"on", 0}, {"false", 0}, {"", 0},
                          {"truex", 0}, {"yes yes yes yes yes", 0}};
    for (const Case& c : cases) {
        put(std::string("[zapper]\nmouse = ") + c.word + "\nCrosshair=" + c.word + "\n" + kCameraDefaults);
        reload();
        EXPECT_EQ(g_nes_key_table.zapper_mouse, c.on) << c.word;
        EXPECT_EQ(g_nes_key_table.zapper_crosshair, c.on) << c.word;
    }
    // The second zoom_in line follows the one in the defaults, so it shows that the later of two
    // lines wins. Key names also have short forms here: lshift and enter.
    put(std::string("[player3]\nUP = I\nstart = lshift\n[Player4]\nup = J\n[player4]\nselect = nonsense\n"
                    "[gamepad1]\nup = W\n[player1]\nup = enter\n[player5]\nup = O\n") +
        kCameraDefaults + "zoom_in = P\n");
    reload();
    EXPECT_EQ(g_nes_key_table.keys[2][kUp], SDL_SCANCODE_I);
    EXPECT_EQ(g_nes_key_table.keys[2][kStart], SDL_SCANCODE_LSHIFT);
    EXPECT_EQ(g_nes_key_table.keys[3][kUp], 0);  // [Player4] is not a section of this file
    // A name that is no key leaves the input unbound.
    EXPECT_EQ(g_nes_key_table.keys[3][kSelect], 0);
    EXPECT_EQ(g_nes_key_table.keys[0][kUp], SDL_SCANCODE_RETURN);
    EXPECT_EQ(g_nes_key_table.keys[1][kUp], SDL_SCANCODE_W);  // [gamepad1] ignored
    EXPECT_EQ(nes_camera_key_get(path.c_str(), 6), SDL_SCANCODE_P);
    EXPECT_EQ(nes_camera_key_get(path.c_str(), 11), SDL_SCANCODE_KP_0);
    EXPECT_EQ(nes_camera_key_get(path.c_str(), 12), 0);
    EXPECT_EQ(nes_keybinds_get(path.c_str(), 4, kUp), 0);
    EXPECT_EQ(nes_keybinds_get(path.c_str(), 0, 8), 0);
}

TEST_F(NesKeys, OlderFilesGainTheMissingCameraLines) {
    put("[player1]\nup = W");
    reload();
    // The unfinished last line is ended first, then a blank line and the whole camera section
    // follow. The missing player and zapper lines are not added.
    EXPECT_EQ(read_text_file(path), std::string("[player1]\nup = W\n\n") + kCameraDefaults);
    put("[camera]\nzoom_in = P\n\n[zapper]\nmouse = false\n");
    reload();
    std::string expected = kCameraDefaults;
    // zoom_in is already in the file, so its 19 characters, line break included, are taken out of
    // the lines to be added.
    expected.replace(expected.find("zoom_in = Keypad +\n"), 19, "");
    // substr(9) skips the section line, which the file has already. The added lines go before the
    // blank line that ends the section.
    EXPECT_EQ(read_text_file(path), "[camera]\nzoom_in = P\n" + expected.substr(9) + "\n[zapper]\nmouse = false\n");
    EXPECT_EQ(g_nes_key_table.zapper_mouse, 0);
    // The file has no crosshair line, so it keeps its default of on.
    EXPECT_EQ(g_nes_key_table.zapper_crosshair, 1);
}

// A file the player and the NES runtime both wrote in: each change alters its
// own lines only.
TEST_F(NesKeys, ChangesTouchOnlyTheirLines) {
    const std::string original = std::string(
        "# mine\n[player1]\nup = Up\na = Z  # jump\n\n[gamepad1]\na = a,b\n[zapper]\nmouse = true\n"
        "crosshair = true\n[extra]\nkey = value\n") + kCameraDefaults;
    put(original);
    const char* p = path.c_str();
    nes_keybinds_set(p, 0, kUp, SDL_SCANCODE_I);
    nes_camera_key_set(p, 0, SDL_SCANCODE_KP_PLUS);
    // The mouse is switched off. The crosshair's 5 is stored as 1, and its line keeps the same
    // text.
    nes_zapper_set(p, 0, 5);
    std::string expected = original;
    expected.replace(expected.find("up = Up"), 7, "up = I");
    expected.replace(expected.find("look_up = Keypad 8"), 18, "look_up = Keypad +");
    expected.replace(expected.find("mouse = true"), 12, "mouse = false");
    EXPECT_EQ(read_text_file(path), expected);
    EXPECT_EQ(g_nes_key_table.zapper_crosshair, 1);

    // Out of range or not a keyboard key: nothing.
    nes_keybinds_set(p, 4, kUp, SDL_SCANCODE_A);
    nes_keybinds_set(p, 0, 8, SDL_SCANCODE_A);
    nes_keybinds_set(p, 0, kUp, 513);
    nes_camera_key_set(p, 12, SDL_SCANCODE_A);
    nes_keybinds_reset_player(p, -1);
    EXPECT_EQ(read_text_file(path), expected);

    // Player 4 has no section yet, and setting one key creates it with that line alone, not with a
    // full set.
    nes_keybinds_set(p, 3, kA, SDL_SCANCODE_G);
    // The reset writes all eight lines of player 1, including those missing from the file.
    nes_keybinds_reset_player(p, 0);
    nes_camera_keys_reset(p);
    expected.replace(expected.find("up = I"), 6, "up = Up");
    // The line is rewritten whole, so the trailing "# jump" goes with it.
    expected.replace(expected.find("a = Z  # jump"), 13, "a = Z");
    expected.replace(expected.find("look_up = Keypad +"), 18, "look_up = Keypad 8");
    // A length of 0 makes this an insertion. The six missing lines follow in input order, ahead of
    // the blank line before the next section.
    expected.replace(expected.find("\n\n[gamepad1]"), 0,
                     "\ndown = Down\nleft = Left\nright = Right\nb = X\nstart = Return\nselect = \\");
    expected += "\n[player4]\na = G\n";
    EXPECT_EQ(read_text_file(path), expected);
    // Reading the file afresh shows that the values were stored on disk and not just in the table.
    reload();
    EXPECT_EQ(nes_keybinds_get(p, 3, kA), SDL_SCANCODE_G);
    EXPECT_EQ(nes_keybinds_get(p, 0, kUp), SDL_SCANCODE_UP);
    EXPECT_EQ(nes_camera_key_get(p, 0), SDL_SCANCODE_KP_8);
    EXPECT_EQ(g_nes_key_table.zapper_mouse, 0);
}

}  // namespace
