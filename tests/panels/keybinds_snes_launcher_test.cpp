/*
 * Checks the launcher's key bindings through a real keybinds.ini in a temporary working folder.
 * The launcher keeps its keys in g_launcher_key_table and the host keeps its own in g_keybinds;
 * the file is the link, so the cases let one side write and the other read. Zeroing the launcher
 * table makes its next access load the file again. Players count from 1 in the launcher calls and
 * from 0 in both arrays.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/keybinds.h"
#include "launcher/panels/bindings/keybinds_files.h"
#include "runtime/common/os.h"
#include "tests/support/dump_files.h"
#include "tests/support/temp_dir.h"

namespace {

// Valid rows run from 0 to 15. The last four are l2, r2, l3 and r3, which the host's own file does
// not list.
constexpr int kRowA = 0, kRowB = 1, kRowL2 = 12, kRowR3 = 15;

// The launcher-side file lives in the working directory: each case runs in
// a fresh one, with a table that has not read it yet.
class LauncherKeys : public testing::Test {
protected:
    TempDir dir;
    std::string back;
    // The old folder has to be resolved before chdir, because "." means another place afterwards
    // and TearDown needs the way back.
    void SetUp() override {
        back = os_full_path(".");
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        std::memset(&g_launcher_key_table, 0, sizeof g_launcher_key_table);
    }
    void TearDown() override { ASSERT_EQ(chdir(back.c_str()), 0); }
    // A failed ASSERT here ends only put, not the case that called it.
    void put(const std::string& text) { ASSERT_TRUE(os_write_file_atomic("keybinds.ini", text.data(), text.size(), nullptr)); }
    // Saving prints a line when it writes and nothing when it does not, so the captured text tells
    // the two apart.
    std::string saved_output() {
        testing::internal::CaptureStdout();
        launcher_keybinds_save();
        return testing::internal::GetCapturedStdout();
    }
    void host_reads() {
        testing::internal::CaptureStdout();
        input_keybinds_init("keybinds.ini");
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(LauncherKeys, MissingFileIsWrittenWholeAndTheHostReadsIt) {
    // The table is still zeroed and yet answers Q, so this first get fills in the defaults. The
    // direct writes below have to come after it.
    EXPECT_EQ(launcher_keybind_get(1, kRowL2), SDL_SCANCODE_Q);
    EXPECT_EQ(launcher_keybind_get(2, kRowR3), 0);
    g_launcher_key_table.keys[0][kRowA] = SDL_SCANCODE_K;
    g_launcher_key_table.keys[1][kRowB] = 0;
    g_launcher_key_table.keys[1][kRowL2] = SDL_SCANCODE_F3;
    EXPECT_EQ(saved_output(), "[Keybinds] Wrote keybinds.ini\n");
    const std::string text = read_text_file("keybinds.ini");
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind("# Controller Keybinds\n", 0), 0u);
    EXPECT_NE(text.find("# put BOTH players on the keyboard -- rebind one if you do.\n\n[player1]\na       = K\n"
                        "b       = Z\n"),
              std::string::npos);
    EXPECT_NE(text.find("right   = Right\nl2      = Q\nr2      = E\nl3      = None\nr3      = None\n\n[player2]\n"),
              std::string::npos);
    EXPECT_NE(text.find("[player2]\na       = X\nb       = None\n"), std::string::npos);
    const std::string tail = "r3      = None\n\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    host_reads();
    for (int p = 0; p < 2; p++)
        for (int a = 0; a < kKeybindActions; a++) EXPECT_EQ(g_keybinds[p][a], launcher_keybind_get(p + 1, a)) << p << a;
    for (int p = 2; p < kKeybindPlayers; p++)
        for (int a = 0; a < kKeybindActions; a++) EXPECT_EQ(g_keybinds[p][a], 0);
}

TEST_F(LauncherKeys, AHostFileKeepsItsOtherPlayersAndComments) {
    host_reads();  // no file yet: the host writes its defaults
    // Players 5 and 8 are out of reach of the launcher's calls; their keys are here to show that
    // its save keeps them.
    g_keybinds[4][3] = SDL_SCANCODE_G;
    g_keybinds[7][0] = SDL_SCANCODE_H;
    g_keybinds_present = 0x3f;
    testing::internal::CaptureStdout();
    input_keybinds_write("keybinds.ini");
    testing::internal::GetCapturedStdout();
    const std::string host_text = "; kept\n" + read_text_file("keybinds.ini");
    put(host_text);

    testing::internal::CaptureStdout();
    // Setting a key also saves, with no separate call. The table has not been read yet, so the set
    // has to load the file first to keep the rows it does not touch.
    launcher_keybind_set(2, kRowB, SDL_SCANCODE_J);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote keybinds.ini\n");
    std::string expected = host_text;
    const std::string extra = "l2 = Q\nr2 = E\nl3 = None\nr3 = None\n";
    size_t p2 = expected.find("[player2]");
    // Only the changed row loses its padding: the 11 characters from b to Z become "b = J", while
    // its neighbours stay as the host wrote them.
    expected.replace(expected.find("b       = Z", p2), 11, "b = J");
    // Player 2 is extended before player 1: the extra rows are 34 characters long, and inserting
    // them higher up first would leave p2 off its section.
    expected.insert(expected.find("right   = Right\n", p2) + 16, extra);
    expected.insert(expected.find("right   = Right\n") + 16, extra);
    EXPECT_EQ(read_text_file("keybinds.ini"), expected);
    // Saving again changes nothing more.
    EXPECT_EQ(saved_output(), "");
    EXPECT_EQ(read_text_file("keybinds.ini"), expected);

    std::memset(g_keybinds, 0, sizeof g_keybinds);
    host_reads();
    EXPECT_EQ(g_keybinds[1][1], SDL_SCANCODE_J);
    EXPECT_EQ(g_keybinds[0][1], SDL_SCANCODE_Z);
    EXPECT_EQ(g_keybinds[4][3], SDL_SCANCODE_G);
    EXPECT_EQ(g_keybinds[7][0], SDL_SCANCODE_H);
    EXPECT_EQ(g_keybinds_present, 0x3f);
}

TEST_F(LauncherKeys, ResettingOnePlayerKeepsTheOther) {
    // Rows the file leaves out take their defaults, so player 2's a reads as X further down.
    put("[player1]\na = K\nl2 = F1\n[player2]\nb = enter\nr3 = Tab\n");
    EXPECT_EQ(launcher_keybind_get(1, kRowA), SDL_SCANCODE_K);
    EXPECT_EQ(launcher_keybind_get(3, kRowA), SDL_SCANCODE_K);  // any other player is player 1
    EXPECT_EQ(launcher_keybind_get(2, 16), 0);
    EXPECT_EQ(launcher_keybind_get(2, -1), 0);
    // Reset changes the table only; the save that follows still finds something to write.
    launcher_keybinds_reset(1);
    EXPECT_EQ(launcher_keybind_get(1, kRowA), SDL_SCANCODE_X);
    EXPECT_EQ(saved_output(), "[Keybinds] Wrote keybinds.ini\n");
    std::memset(&g_launcher_key_table, 0, sizeof g_launcher_key_table);
    EXPECT_EQ(launcher_keybind_get(1, kRowA), SDL_SCANCODE_X);
    EXPECT_EQ(launcher_keybind_get(1, kRowL2), SDL_SCANCODE_Q);
    EXPECT_EQ(launcher_keybind_get(2, kRowB), SDL_SCANCODE_RETURN);
    EXPECT_EQ(launcher_keybind_get(2, kRowR3), SDL_SCANCODE_TAB);
    EXPECT_EQ(launcher_keybind_get(2, kRowA), SDL_SCANCODE_X);

    // Not a keyboard key, or no such row: nothing.
    const std::string before = read_text_file("keybinds.ini");
    // An accepted set writes the file at once, so unchanged text shows that both calls were
    // refused.
    launcher_keybind_set(1, kRowA, 513);
    launcher_keybind_set(1, 16, SDL_SCANCODE_A);
    EXPECT_EQ(read_text_file("keybinds.ini"), before);
}

TEST_F(LauncherKeys, AFileThatCannotBeReadIsLeftAlone) {
    // A directory under this name exists but cannot be read as a file, whatever rights the test
    // runs with.
    ASSERT_EQ(mkdir("keybinds.ini", 0700), 0);
    EXPECT_EQ(launcher_keybind_get(1, kRowA), SDL_SCANCODE_X);
    EXPECT_EQ(saved_output(), "");
    EXPECT_TRUE(os_is_directory("keybinds.ini"));
    testing::internal::CaptureStdout();
    launcher_keybinds_write(dir.file("none/keybinds.ini").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
