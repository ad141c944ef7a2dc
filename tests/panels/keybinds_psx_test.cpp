#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "host/key_names.h"
#include "launcher/panels/bindings/keybinds_files.h"
#include "runtime/common/os.h"
#include "tests/support/dump_files.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kPsxCross = 6, kPsxStart = 14, kPsxRsUp = 20;

class PsxKeys : public testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("keybinds.ini");
    // The process-wide table starts and ends as a fresh process has it.
    void SetUp() override { g_psx_key_table = PsxKeyTable{}; }
    void TearDown() override { g_psx_key_table = PsxKeyTable{}; }
    void put(const std::string& text) { ASSERT_TRUE(os_write_file_atomic(path.c_str(), text.data(), text.size(), nullptr)); }
    // The table as a fresh process would load it from the file.
    void reload() {
        g_psx_key_table.loaded = 0;
        psx_keybinds_load(path.c_str());
    }
    std::string defaults_file() {
        TempDir other;
        const std::string p = other.file("d.ini");
        psx_keybinds_defaults();
        psx_keybinds_save(p.c_str());
        return read_text_file(p);
    }
};

TEST_F(PsxKeys, LinesSectionsAndTwoKeyValues) {
    put("# comment\n"
        "[player1]\n"
        "  CROSS    = X, Space  \r\n"
        "circle = None, Space\n"
        "rs_up = Mouse1, rmb\n"
        "start = Tab\n"
        "; square = A\n"
        "square Q\n"
        "bogus = A\n"
        "[player06]\n"
        "cross = B\n"
        "[player2x]\n"
        "triangle = \"Keypad ,\", \",\"\n"
        "l1 = ,\n"
        "[player6]\n"
        "cross = C\n"
        "[player0]\n"
        "cross = D\n"
        "[other]\n"
        "cross = E\n");
    psx_keybinds_defaults();
    // Counted: cross and circle, rs_up; triangle and l1 of player 2 (start is not).
    EXPECT_EQ(psx_keybinds_parse(path.c_str()), 5);
    struct Case {
        int player, input;
        int32_t first, second;
    };
    const Case cases[] = {
        {0, kPsxCross, SDL_SCANCODE_X, SDL_SCANCODE_SPACE},
        {0, 5, 0, SDL_SCANCODE_SPACE},
        {0, kPsxRsUp, 513, 515},
        {0, kPsxStart, SDL_SCANCODE_TAB, 0},
        {0, 7, SDL_SCANCODE_Z, 0},  // the commented and the "=" less lines change nothing
        {1, 4, SDL_SCANCODE_KP_COMMA, SDL_SCANCODE_COMMA},
        {1, 8, 0, 0},  // a bare comma as written before names were quoted
        {1, kPsxCross, SDL_SCANCODE_X, 0},
        {4, kPsxCross, SDL_SCANCODE_X, 0},  // [player06] is player 6: ignored
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g_psx_key_table.primary[c.player][c.input], c.first) << c.player << " " << kPsxKeyInputNames[c.input];
        EXPECT_EQ(g_psx_key_table.alternate[c.player][c.input], c.second) << c.player << " " << kPsxKeyInputNames[c.input];
    }
}

TEST_F(PsxKeys, LoadTakesDefaultsForUnusableFilesAndEmptyPlayers) {
    // Missing: written with the defaults.
    EXPECT_EQ(psx_keybinds_get(path.c_str(), 0, kPsxCross, 0), SDL_SCANCODE_X);
    const std::string defaults = defaults_file();
    EXPECT_EQ(read_text_file(path), defaults);
    EXPECT_NE(defaults.find("[player5]\nup        = Up\n"), std::string::npos);
    EXPECT_NE(defaults.find("rs_right  = None\n\n"), std::string::npos);

    // Only uncounted lines: unusable, rewritten with the defaults.
    put("[player1]\nstart = Tab\nup = W\n");
    reload();
    EXPECT_EQ(g_psx_key_table.primary[0][kPsxStart], SDL_SCANCODE_RETURN);
    EXPECT_EQ(read_text_file(path), defaults);

    // A player whose first keys are all unbound gets them back; its second
    // keys and the other players stay as read.
    std::string text = "[player2]\n";
    for (const char* name : kPsxKeyInputNames) text += std::string(name) + " = None, F1\n";
    text += "[player3]\ncross = K\n";
    put(text);
    reload();
    EXPECT_EQ(g_psx_key_table.primary[1][kPsxCross], SDL_SCANCODE_X);
    EXPECT_EQ(g_psx_key_table.alternate[1][kPsxCross], SDL_SCANCODE_F1);
    EXPECT_EQ(g_psx_key_table.primary[1][kPsxRsUp], 0);
    EXPECT_EQ(g_psx_key_table.primary[2][kPsxCross], SDL_SCANCODE_K);
    EXPECT_EQ(read_text_file(path), text);  // a usable file is not rewritten by a load

    // A folder in the file's place is not replaced.
    TempDir other;
    const std::string folder = other.file("keybinds.ini");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    g_psx_key_table.loaded = 0;
    EXPECT_EQ(psx_keybinds_get(folder.c_str(), 0, kPsxCross, 0), SDL_SCANCODE_X);
    EXPECT_TRUE(os_is_directory(folder.c_str()));
}

TEST_F(PsxKeys, SetMovesAKeyBetweenSlotsAndRewrites) {
    const char* p = path.c_str();
    psx_keybinds_set(p, 0, kPsxCross, 1, SDL_SCANCODE_SPACE);
    psx_keybinds_set(p, 0, kPsxCross, 0, SDL_SCANCODE_SPACE);
    EXPECT_EQ(psx_keybinds_get(p, 0, kPsxCross, 0), SDL_SCANCODE_SPACE);
    EXPECT_EQ(psx_keybinds_get(p, 0, kPsxCross, 1), 0);
    psx_keybinds_set(p, 0, kPsxCross, 1, SDL_SCANCODE_SPACE);
    EXPECT_EQ(psx_keybinds_get(p, 0, kPsxCross, 0), 0);
    EXPECT_EQ(psx_keybinds_get(p, 0, kPsxCross, 1), SDL_SCANCODE_SPACE);
    psx_keybinds_set(p, 0, kPsxCross, 0, SDL_SCANCODE_J);
    psx_keybinds_set(p, 0, kPsxCross, 1, 0);  // 0 unbinds without touching the other slot
    psx_keybinds_set(p, 3, kPsxStart, 1, 513);
    EXPECT_NE(read_text_file(path).find("cross     = J\n"), std::string::npos);
    EXPECT_NE(read_text_file(path).find("start     = Return, Mouse1\n"), std::string::npos);

    // Out of range or a code no file can hold: nothing changes.
    const std::string before = read_text_file(path);
    for (int bad : {-1, 5}) psx_keybinds_set(p, bad, kPsxCross, 0, SDL_SCANCODE_A);
    for (int bad : {-1, 24}) psx_keybinds_set(p, 0, bad, 0, SDL_SCANCODE_A);
    for (int32_t bad : {-1, 512, 518, 600}) psx_keybinds_set(p, 0, kPsxCross, 0, bad);
    psx_keybinds_reset_player(p, 5);
    EXPECT_EQ(read_text_file(path), before);
    EXPECT_EQ(psx_keybinds_get(p, 5, kPsxCross, 0), 0);
    EXPECT_EQ(psx_keybinds_get(p, 0, 24, 0), 0);

    reload();
    EXPECT_EQ(psx_keybinds_get(p, 0, kPsxCross, 0), SDL_SCANCODE_J);
    EXPECT_EQ(psx_keybinds_get(p, 0, kPsxCross, 1), 0);
    EXPECT_EQ(psx_keybinds_get(p, 3, kPsxStart, 1), 513);

    psx_keybinds_set(p, 1, kPsxCross, 1, SDL_SCANCODE_B);
    psx_keybinds_reset_player(p, 3);
    reload();
    EXPECT_EQ(psx_keybinds_get(p, 3, kPsxStart, 0), SDL_SCANCODE_RETURN);
    EXPECT_EQ(psx_keybinds_get(p, 3, kPsxStart, 1), 0);
    EXPECT_EQ(psx_keybinds_get(p, 0, kPsxCross, 0), SDL_SCANCODE_J);
    EXPECT_EQ(psx_keybinds_get(p, 1, kPsxCross, 1), SDL_SCANCODE_B);
}

// Every key, in either slot and beside the comma key, reads back to a key of
// the same name.
TEST_F(PsxKeys, EveryScancodeRoundTripsThroughTheFile) {
    psx_keybinds_load(path.c_str());
    const int slots = kPsxKeyPlayers * kPsxKeyInputs;
    for (int base = 1; base < SDL_NUM_SCANCODES; base += slots) {
        for (int s = 0; s < slots; s++) {
            int32_t code = base + s < SDL_NUM_SCANCODES ? base + s : SDL_SCANCODE_COMMA;
            int32_t beside = (s % 3 == 0) ? SDL_SCANCODE_COMMA : (s % 3 == 1) ? SDL_SCANCODE_KP_COMMA : 0;
            int player = s / kPsxKeyInputs, input = s % kPsxKeyInputs;
            bool swap = (s / 3) % 2 == 1;
            g_psx_key_table.primary[player][input] = swap && beside ? beside : code;
            g_psx_key_table.alternate[player][input] = swap && beside ? code : beside;
        }
        PsxKeyTable written = g_psx_key_table;
        psx_keybinds_save(path.c_str());
        reload();
        for (int player = 0; player < kPsxKeyPlayers; player++) {
            for (int input = 0; input < kPsxKeyInputs; input++) {
                const int32_t first = written.primary[player][input], second = written.alternate[player][input];
                EXPECT_STREQ(key_code_name(g_psx_key_table.primary[player][input]), key_code_name(first)) << first;
                // An unnamed second key is written as "None": none, like 0.
                if (std::strcmp(key_code_name(second), "None") != 0) {
                    EXPECT_STREQ(key_code_name(g_psx_key_table.alternate[player][input]), key_code_name(second)) << second;
                }
            }
        }
    }
    for (int32_t code = 513; code <= 517; code++) {
        psx_keybinds_set(path.c_str(), 0, kPsxRsUp, 1, code);
        reload();
        EXPECT_EQ(psx_keybinds_get(path.c_str(), 0, kPsxRsUp, 1), code);
    }
}

}  // namespace
