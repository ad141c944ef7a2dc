/*
 * Checks the key-name parsers, the naming of key codes, and the reading, writing and use of
 * keybinds.ini against exact strings and SDL scancodes. The KeyNames cases call the parsers
 * directly, several with SDL's own table as the reference. Most Keybinds cases load an ini from a
 * temporary folder and then read g_keybinds, indexed by zero-based player and then by button. That
 * table and g_keybinds_present are globals that outlive a case, so a case loads a file before it
 * relies on an entry. Program output is mostly compared whole, so a reworded or extra message
 * fails here as well.
 */
#include "host/key_names.h"
#include "host/keybinds.h"
#include "tests/host/gl_session.h"
#include "tests/support/dump_files.h"
#include "tests/support/temp_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A failed open ends only this helper, because ASSERT returns from the function it stands in; the
// caller goes on. fputs stops at the first NUL, so text must hold none.
void write_keybinds_text(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}


// Loads a keybinds.ini text over the defaults, as start-up does.
void init_with(const TempDir& dir, const std::string& text) {
    std::string path = dir.file("keybinds.ini");
    write_keybinds_text(path, text);
    // The one Loaded line must be all that stdout gets. Complaints about single lines go to
    // stderr, which is not captured here: a case that expects them starts that capture before it
    // calls this.
    testing::internal::CaptureStdout();
    input_keybinds_init(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Loaded " + path + "\n");
}

}  // namespace

TEST(KeyNames, NamesAndAliases) {
    struct Case {
        const char* name;
        int32_t scancode;
    };
    // Lookup ignores case. "lalt" gives 0 because this parser has no alias for it. The repeated
    // "escape" must give 0 too, not match by its beginning.
    const Case cases[] = {
        {"Return", 40}, {"return", 40}, {"enter", 40}, {"lshift", 225}, {"Left Shift", 225}, {"RShift", 229},
        {"ESC", 41},    {"tab", 43},    {"space", 44}, {"backslash", 49}, {"backspace", 42}, {"lctrl", 224},
        {"rctrl", 228}, {"a", 4},       {"lalt", 0},   {"None", 0},    {"", 0},           {nullptr, 0},
        {"escapeescapeescapeescapeescapeescape", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(nes_key_name_to_scancode(c.name), c.scancode) << (c.name ? c.name : "(null)");
}

TEST(KeyNames, WideParserAddsAltNoneAndMouseButtons) {
    struct Case {
        const char* name;
        int32_t code;
    };
    // Mouse buttons are 512 plus the button's number, so Mouse3 is 515; SDL's scancodes end below
    // 512 and cannot collide with them. Only 1 to 5 exist: mouse0 and mouse6 give 0, and mouse10
    // must not be taken for mouse1 with a digit left over.
    const Case cases[] = {
        {"lalt", 226},   {"RALT", 230},  {"none", 0},    {"None", 0},    {"mouse1", 513}, {"Mouse3", 515},
        {"MOUSE5", 517}, {"mouse0", 0},  {"mouse6", 0},  {"mouse10", 0}, {"mouse", 0},    {"lmb", 513},
        {"MMB", 514},    {"rmb", 515},   {"enter", 40},  {"lshift", 225}, {"Left Alt", 226}, {"", 0},
        {nullptr, 0},    {"nonsense", 0}, {"mouse1mouse1mouse1mouse1mouse1mouse1", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(key_name_to_scancode(c.name), c.code) << (c.name ? c.name : "(null)");
    // The keyboard-only parser knows none of the additions.
    for (const char* name : {"lalt", "ralt", "mouse1", "lmb", "rmb"}) EXPECT_EQ(nes_key_name_to_scancode(name), 0) << name;
}

TEST(KeyNames, CodeNamesReadBackThroughTheWideParser) {
    struct Case {
        int32_t code;
        const char* name;
    };
    // Codes outside both ranges are named None: negative ones, 512 between the last scancode and
    // Mouse1, and 518 just past Mouse5.
    const Case cases[] = {{0, "None"}, {-3, "None"}, {4, "A"}, {40, "Return"}, {512, "None"}, {513, "Mouse1"},
                          {517, "Mouse5"}, {518, "None"}, {100000, "None"}};
    for (const Case& c : cases) EXPECT_STREQ(key_code_name(c.code), c.name) << c.code;
    for (int32_t code = 513; code <= 517; code++) EXPECT_EQ(key_name_to_scancode(key_code_name(code)), code);
}

TEST(KeyNames, DefaultsAndAliasesRoundTripThroughSdlNames) {
    const int32_t scancodes[] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 43, 44, 225, 224, 228, 49, 41, 42};
    for (int32_t sc : scancodes) {
        const char* name = SDL_GetScancodeName((SDL_Scancode)sc);
        ASSERT_TRUE(name && name[0]) << sc;
        EXPECT_EQ(nes_key_name_to_scancode(name), sc) << name;
    }
}

// What a writer stores for any key reads back, through either parser, as a
// key of the same name (SDL gives a few keys the name of another).
TEST(KeyNames, EveryScancodeNameReadsBackToTheSameName) {
    // Names are compared, not codes, since the parse of a shared name may return the other key. A
    // code without a name passes as None, which parses to 0 and is named None again.
    for (int32_t code = 1; code < SDL_NUM_SCANCODES; code++) {
        const char* name = key_code_name(code);
        EXPECT_STREQ(key_code_name(nes_key_name_to_scancode(name)), name) << code;
        EXPECT_STREQ(key_code_name(key_name_to_scancode(name)), name) << code;
    }
}

// The parsers look names up in their own sorted copy of SDL's table: every
// name SDL knows, in any case, must give SDL's own answer (for a name SDL
// gives two keys, the first).
static void expect_sdls_answer_for_every_name() {
    for (int32_t code = 1; code < SDL_NUM_SCANCODES; code++) {
        const char* name = SDL_GetScancodeName((SDL_Scancode)code);
        if (!name || !name[0]) continue;
        std::string lower(name), upper(name);
        // tolower and toupper are defined only for unsigned char values and EOF, hence the cast
        // before each call.
        for (char& c : lower) c = (char)std::tolower((unsigned char)c);
        for (char& c : upper) c = (char)std::toupper((unsigned char)c);
        for (const std::string& form : {std::string(name), lower, upper, lower + " ", " " + lower}) {
            int32_t sdl = (int32_t)SDL_GetScancodeFromName(form.c_str());
            if (sdl == SDL_SCANCODE_UNKNOWN) continue;  // the parsers' aliases may know it
            EXPECT_EQ(nes_key_name_to_scancode(form.c_str()), sdl) << form;
            EXPECT_EQ(key_name_to_scancode(form.c_str()), sdl) << form;
        }
        // A letter too many must not be cut off to reach a known name. SDL is asked here as well,
        // instead of expecting 0, so a longer string that happened to be a name would still pass.
        EXPECT_EQ(nes_key_name_to_scancode((lower + "x").c_str()), (int32_t)SDL_GetScancodeFromName((lower + "x").c_str()))
            << lower;
    }
}

TEST(KeyNames, EveryScancodeNameInAnyCaseGivesSdlsAnswer) { expect_sdls_answer_for_every_name(); }

// A video driver renames a few keys as it starts (X11 calls Application
// "Menu"): a name looked up before the OpenGL window's X11 video started
// and every name after give SDL's answer of the moment.
class KeyNamesOnX11 : public GlWindowTest {
protected:
    void SetUp() override {
        // Must come before the base SetUp: the lookup makes the parsers use SDL's table while the
        // old names are in force. A sorted copy kept unchanged after the driver starts would then
        // fail the test below.
        nes_key_name_to_scancode("Menu");
        GlWindowTest::SetUp();
    }
};

TEST_F(KeyNamesOnX11, EveryScancodeNameGivesSdlsAnswerOnceTheDriverRenamedKeys) {
    expect_sdls_answer_for_every_name();
}

TEST(Keybinds, MissingFileIsWrittenWithDefaultsAndReadsBack) {
    TempDir dir;
    std::string path = dir.file("keybinds.ini");
    testing::internal::CaptureStdout();
    input_keybinds_init(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote " + path + "\n");
    std::string text = read_text_file(path);
    // rfind with position 0 can match only at the start, so this tests that the file begins with
    // the heading.
    EXPECT_EQ(text.rfind("# SNES Controller Keybinds\n", 0), 0u);
    EXPECT_NE(text.find("\n\n[player1]\na       = X\nb       = Z\n"), std::string::npos) << text;
    EXPECT_NE(text.find("select  = Right Shift\n"), std::string::npos);
    EXPECT_NE(text.find("[player2]\n"), std::string::npos);
    EXPECT_EQ(text.find("[player3]"), std::string::npos);

    // The text the program wrote is loaded again, and both players must have the same defaults.
    // Buttons are indexed in the order a b x y l r start select up down left right, so 7 is select
    // and 11 is right.
    init_with(dir, text);
    for (int p = 0; p < 2; p++) {
        EXPECT_EQ(g_keybinds[p][0], SDL_SCANCODE_X);
        EXPECT_EQ(g_keybinds[p][7], SDL_SCANCODE_RSHIFT);
        EXPECT_EQ(g_keybinds[p][11], SDL_SCANCODE_RIGHT);
    }
}

TEST(Keybinds, AFileThatCannotBeReadIsNeitherWaitedOnNorReplaced) {
    TempDir dir;
    std::string fifo = dir.file("keybinds.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A key that is not the default, so that finding X afterwards proves the refused file still
    // led to the defaults being set. Opening a FIFO to read would block until a writer came, so
    // the load must find out its kind first.
    g_keybinds[0][0] = SDL_SCANCODE_Q;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    input_keybinds_init(fifo.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Keybinds] not a regular file: " + fifo + "; using the default keys\n");
    EXPECT_EQ(g_keybinds[0][0], SDL_SCANCODE_X);
    // lstat looks at the name itself: it must still be the FIFO, not a regular file renamed over
    // it, and no temporary may be left beside it.
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(temporaries_of(fifo).empty());
}

TEST(Keybinds, SectionsAndValues) {
    TempDir dir;
    // The second section's "A = Space  " shows that button names ignore case and blanks are
    // trimmed, while section names are case-sensitive. l2 is no button and player9 is out of
    // range; its b = Q must not reach player 1, whose b stays Z.
    init_with(dir,
              "[Player1]\na = Q\n"
              "[player1]\n  A = Space  \nstart = None\nl2 = W\n; note\n# note\n"
              "[player2]\nselect = nosuchkey\n"
              "[player5]\n"
              "[player9]\nb = Q\n"
              "[player3]\nb=Tab\n");
    EXPECT_EQ(g_keybinds[0][0], SDL_SCANCODE_SPACE);  // not Q: "Player1" is no section
    EXPECT_EQ(g_keybinds[0][6], 0);                   // start = None
    EXPECT_EQ(g_keybinds[0][1], SDL_SCANCODE_Z);      // untouched default
    EXPECT_EQ(g_keybinds[1][7], SDL_SCANCODE_RSHIFT);  // a name that is no key leaves the key it had
    EXPECT_EQ(g_keybinds[2][1], SDL_SCANCODE_TAB);
    // Only a line that was taken sets a player's bit: player 2's sole line names no key and player
    // 5's section is empty, so bits 0 and 2 remain.
    EXPECT_EQ(g_keybinds_present, (1u << 0) | (1u << 2));

    std::string out_path = dir.file("out.ini");
    testing::internal::CaptureStdout();
    input_keybinds_write(out_path.c_str());
    testing::internal::GetCapturedStdout();
    std::string out = read_text_file(out_path);
    // A section that was in the file is written back even when it was empty, as for player 5;
    // player 4 was never named and gets none. Players from 3 on have no default keys, hence a =
    // None.
    EXPECT_NE(out.find("[player5]\na       = None\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[player3]\na       = None\nb       = Tab\n"), std::string::npos);
    EXPECT_EQ(out.find("[player4]"), std::string::npos);
    EXPECT_NE(out.find("start   = None\n"), std::string::npos);
}

// Every line the reader cannot use is named with its place, and a key name
// it does not know leaves the button as it was; only None unbinds.
TEST(Keybinds, EveryLineItCannotUseIsNamed) {
    struct Case {
        const char* text;
        const char* said;  // after "[Keybinds] <path>:"
        int action;        // of player 1
        int32_t key;
    };
    const Case cases[] = {
        {"[player1]\nleft = Foo\n", "2: unknown key 'Foo' for left; it keeps Left\n", 10, SDL_SCANCODE_LEFT},
        {"[player1]\njump = Space\na = Space\n",
         "2: unknown button 'jump' (buttons are a b x y l r start select up down left right)\n", 0, SDL_SCANCODE_SPACE},
        {"[Player1]\na = Q\nb = W\n", "1: unknown section [Player1]; its lines are skipped (sections are player1 to player8)\n",
         0, SDL_SCANCODE_X},
        {"a = Q\n", "1: a key before any [playerN] section is skipped\n", 0, SDL_SCANCODE_X},
        {"[player1]\nstart = None\nup\n", "3: expecting 'button = key'\n", 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        testing::internal::CaptureStderr();
        init_with(dir, c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Keybinds] " + dir.file("keybinds.ini") + ":" + c.said);
        EXPECT_EQ(g_keybinds[0][c.action], c.key);
    }
}

TEST(Keybinds, KeyboardStateToPadMask) {
    TempDir dir;
    init_with(dir, "[player3]\nup = W\n");
    uint8_t state[SDL_NUM_SCANCODES] = {};
    state[SDL_SCANCODE_X] = 1;
    state[SDL_SCANCODE_UP] = 1;
    state[SDL_SCANCODE_W] = 1;
    // X is player 1's a button (0x100) and Up is up (0x10). W is up for player 3 only, so it adds
    // nothing to the other players' masks.
    EXPECT_EQ(input_keyboard_pad_mask(state, SDL_NUM_SCANCODES, 1), 0x100 | 0x10);
    EXPECT_EQ(input_keyboard_pad_mask(state, SDL_NUM_SCANCODES, 2), 0x100 | 0x10);
    EXPECT_EQ(input_keyboard_pad_mask(state, SDL_NUM_SCANCODES, 3), 0x10);
    EXPECT_EQ(input_keyboard_pad_mask(state, SDL_NUM_SCANCODES, 9), 0x100 | 0x10);  // outside: player 1
    // With 30 entries the last index is 29: X (27) is still read, Up (82) is not, which leaves
    // 0x100.
    EXPECT_EQ(input_keyboard_pad_mask(state, 30, 1), 0x100);  // keys past the array are not read
    EXPECT_EQ(input_keyboard_pad_mask(nullptr, SDL_NUM_SCANCODES, 1), 0);
}

TEST(Keybinds, OneLocationBesideTheExecutable) {
    char path[512], dir[512];
    input_keybinds_path(path, sizeof(path));
    char module[1024];
    ssize_t n = readlink("/proc/self/exe", module, sizeof(module) - 1);
    ASSERT_GT(n, 0);
    // readlink writes no terminating NUL, so the string is built from the returned length. Cutting
    // after the last slash keeps the slash that the file name is joined to.
    std::string exe(module, (size_t)n);
    std::snprintf(dir, sizeof(dir), "%s", exe.substr(0, exe.rfind('/') + 1).c_str());
    EXPECT_EQ(std::string(path), std::string(dir) + "keybinds.ini");
}

TEST(Keybinds, Trim) {
    // An array, not a pointer to a literal, because the trim changes the text in place. Blanks
    // inside the text stay.
    char text[] = " \t key = v \r\n";
    input_keybinds_trim(text);
    EXPECT_STREQ(text, "key = v");
}
