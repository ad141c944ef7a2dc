// The script player: button names, each command's own arguments and the
// lines it refuses, and what every step hands the frame and does to work
// RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host_state.h"
#include "host/script.h"
#include "host/video.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/common/os.h"
#include "runtime/machine/joypad.h"
#include "runtime/machine/snes.h"
#include "tests/support/temp_dir.h"

namespace {

// Loads the text as a script; returns what it printed.
std::string load(const std::string& text) {
    // The capture is open only while the text loads, so the result holds load-time complaints and
    // nothing that later steps print. googletest allows one stderr capture at a time, so a caller
    // must close its own before calling this.
    testing::internal::CaptureStderr();
    script_load_text(text.data(), text.size(), "test");
    return testing::internal::GetCapturedStderr();
}

// Plays n frames and keeps the button mask of each. The player remembers its place between calls,
// so steps(3) followed by steps(2) covers frames one to five of the same script.
std::vector<uint32_t> steps(int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; i++) out.push_back(script_step());
    return out;
}

// The player, turbo flag, render options and installed machine are all globals, so this fixture
// puts them into a known state around each test.
class ScriptPlayerTest : public ::testing::Test {
protected:
    // The script reads and pokes the installed machine's work RAM.
    void SetUp() override {
        // One machine is built at the first test and shared by the rest. Only its work RAM is
        // cleared between tests; anything else a test changes in it stays.
        static Snes* machine = snes_create_with_bridge();
        g_snes = machine;
        memset(g_snes->ram, 0, sizeof g_snes->ram);
    }
    void TearDown() override {
        g_snes = nullptr;
        // A script changes all three of these globals, so a left-over entry, turbo flag or
        // renderer bit would otherwise reach the next test.
        g_script = ScriptPlayer{};
        g_turbo = false;
        g_render_options = 0;
    }
};

TEST_F(ScriptPlayerTest, ButtonNames) {
    struct Case {
        const char* text;
        uint32_t mask;
        bool complains;
    };
    // One mask carries both pads: player two's buttons are the same bits moved up by 12, and a
    // name without a prefix means player one. The signs + , and | separate names alike. An empty
    // or overlong name gives 0 silently, while an unknown one is reported and keeps the buttons
    // read before it, as "a+jump" shows. Names are case sensitive.
    const Case cases[] = {
        {"a", kPadA, false},
        {"start", kPadStart, false},
        {"p1:b", kPadB, false},
        {"p2:a", kPadA << 12, false},
        {"p2:a+p1:b", kPadA << 12 | kPadB, false},
        {"up,down|left", 0x70, false},
        {"a+", kPadA, false},  // a separator at the very end
        {"a++b", 0, false},
        {"+a", 0, false},
        {"a+0123456789012345678901234567890123", 0, false},
        {"A", 0, true},
        {"p3:a", 0, true},
        {"a+jump", kPadA, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(script_parse_buttons(c.text), c.mask);
        std::string said = testing::internal::GetCapturedStderr();
        // Comparing the search result with the flag checks both ways: a complaint must appear
        // where one is expected and must be absent elsewhere.
        EXPECT_EQ(said.find("script: unknown button") != std::string::npos, c.complains) << said;
    }
}

TEST_F(ScriptPlayerTest, EachCommandReadsItsOwnArguments) {
    struct Case {
        const char* line;
        size_t entries;
        const char* message;  // part of what is printed, "" for silence
        bool fails_the_run;
    };
    // Addresses are hexadecimal offsets into 0x20000 bytes of work RAM, so 1FFFF is the last one.
    // A 16-bit until there, or a two-byte poke, would need offset 20000 and is refused. Values
    // must fit the width: 1FF is too big for until but fits until16. A refused line adds no entry,
    // and only the bad turbo and renderer arguments also fail the run.
    const Case cases[] = {
        {"until 7E0100 == 1", 0, "script: bad until line: until 7E0100 == 1", false},
        {"until 100 == 1", 1, "", false},
        {"until 1FFFF != 0 20", 1, "", false},
        {"until16 1FFFF == 1", 0, "script: bad until16 line", false},
        {"until 100 >= 1", 0, "script: bad until line", false},
        {"until 100 ==", 0, "script: bad until line", false},
        {"until 100 == 1FF", 0, "script: bad until line", false},
        {"until16 100 == 1FF", 1, "", false},
        {"poke 100 ABC", 0, "", false},
        {"poke 100 zz", 0, "", false},
        {"poke 1FFFF 0102", 0, "script: poke outside work RAM", false},
        {"poke 7E0000 01", 0, "script: poke outside work RAM", false},
        {"pokefor 100 01", 0, "script: bad pokefor line", false},
        {"forcepoke 1FFFF 01", 1, "", false},
        {"turbo maybe", 0, "script: expected 'turbo on' or 'turbo off': turbo maybe", true},
        {"renderer flip", 0, "script: expected 'renderer toggle': renderer flip", true},
        {"jump 3", 0, "script: unknown command 'jump'", false},
        {"Press a", 0, "script: unknown command 'Press'", false},
        {"dump ../secret", 0, "dump names use letters, digits", false},
        {"dump run-1_a.b", 1, "", false},
        {"dump", 0, "", false},
        {"press a 0", 0, "script: bad press line", false},
        {"reset now", 0, "script: bad reset line", false},
        {"wait -5", 0, "script: bad wait line", false},
        {"press a # held for one frame", 1, "", false},
        {"   # a comment alone", 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string said = load(c.line);
        EXPECT_EQ(g_script.entries.size(), c.entries);
        // An empty message only demands that no "script: bad" text appears; other output is
        // allowed.
        if (*c.message) EXPECT_NE(said.find(c.message), std::string::npos) << said;
        else EXPECT_EQ(said.find("script: bad"), std::string::npos) << said;
        EXPECT_EQ(script_ended(), c.fails_the_run);
        // A line that fails the run sets both states at load time, before any step: the script
        // counts as ended and as timed out.
        EXPECT_EQ(script_timed_out(), c.fails_the_run);
    }
}

TEST_F(ScriptPlayerTest, EntriesHoldWhatTheirLinesSay) {
    // Waits are not entries of their own: 5 and 3 add up to the wait of 8 stored in the press that
    // follows. The last wait has no entry after it, which leaves press, loadstate, poke and
    // until16. Slot 18 is 0x12, and its low four bits give 2.
    load("wait 5\nwait 3\npress p2:a+b 3\nloadstate 18\npoke 100 0a0B\nuntil16 200 != BEEF 90\nwait 7\n");
    ASSERT_EQ(g_script.entries.size(), 4u) << "the trailing wait is dropped";
    const ScriptEntry& press = g_script.entries[0];
    EXPECT_EQ(press.kind, kPadA << 12 | kPadB);
    EXPECT_EQ(press.frames, 3);
    EXPECT_EQ(press.wait, 8);
    EXPECT_EQ(script_connect_bits(), 3u);
    EXPECT_EQ(g_script.entries[1].kind, kScriptLoadState | 2u) << "only the low 4 bits of the slot count";
    EXPECT_EQ(g_script.entries[2].data, (std::vector<uint8_t>{0x0A, 0x0B}));
    const ScriptEntry& until = g_script.entries[3];
    EXPECT_EQ(until.address, 0x200u);
    EXPECT_EQ(until.width, 2);
    EXPECT_EQ(until.negate, 1);
    EXPECT_EQ(until.expected, 0xBEEF);
    EXPECT_EQ(until.timeout, 90);
}

TEST_F(ScriptPlayerTest, StepsHandTheFrameItsButtons) {
    struct Case {
        const char* script;
        std::vector<uint32_t> buttons;
    };
    // Each press is followed by one frame with nothing held, so two presses of the same button
    // stay separate. "press b 3, wait 2, press a" therefore gives three frames of b, one released,
    // two waited, then a. A wait at the start adds no released frame of its own.
    const Case cases[] = {
        {"press a\npress a", {kPadA, 0, kPadA, 0, 0}},
        {"wait 10\npress start", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kPadStart, 0}},
        {"press b 3\nwait 2\npress a", {kPadB, kPadB, kPadB, 0, 0, 0, kPadA, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The cases share one player, so each load has to replace the idle script of the case
        // before and start again at its first frame.
        load(c.script);
        EXPECT_EQ(steps((int)c.buttons.size()), c.buttons);
        EXPECT_FALSE(script_ended()) << "without quit the script stays idle";
    }
}

TEST_F(ScriptPlayerTest, UntilPassesOrTimesOut) {
    // The 16-bit compare takes the low byte from the lower address: 0x34 at 0x100 and 0x12 at
    // 0x101 read as 0x1234.
    g_snes->ram[0x100] = 0x34;
    g_snes->ram[0x101] = 0x12;
    // True at its first check: ok after 0 frames, and the quit after it
    // runs before the same frame.
    std::string said = load("until16 100 == 1234\nquit");
    // The verdict of an until is printed by the step that settles it, not by the load, so a second
    // capture is needed here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(script_step(), 0u);
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("until 00100 ok after 0 frames"), std::string::npos) << said;
    EXPECT_TRUE(script_ended());
    EXPECT_FALSE(script_timed_out());

    // Byte 0x100 still holds 0x34, so the condition fails for three steps, the whole limit. It is
    // then made true, and the fourth step must report success, not a timeout: the condition is
    // tested before the limit. The press runs in that same step.
    load("until 100 == 5 3\npress a");
    testing::internal::CaptureStderr();
    EXPECT_EQ(steps(3), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_FALSE(script_ended());
    g_snes->ram[0x100] = 0x05;
    EXPECT_EQ(steps(2), (std::vector<uint32_t>{kPadA, 0}));
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("until 00100 ok after 3 frames"), std::string::npos) << said;

    // The byte is now 5, so the condition stays false and the limit of 2 runs out within three
    // steps. A timeout ends the script by itself, without a quit.
    load("until 100 != 5 2");
    testing::internal::CaptureStderr();
    steps(3);
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("until 00100 timed out after 2 frames"), std::string::npos) << said;
    EXPECT_TRUE(script_ended());
    EXPECT_TRUE(script_timed_out());
}

TEST_F(ScriptPlayerTest, PokesWriteWorkRam) {
    load("poke 100 AABB\npokefor 200 01 2\nforcepoke 300 7F");
    script_step();
    EXPECT_EQ(g_snes->ram[0x100], 0xAA);
    EXPECT_EQ(g_snes->ram[0x101], 0xBB);
    script_step();  // the frame between two held entries
    // The byte is cleared before each step, so finding 1 again shows that the held poke writes on
    // every one of its frames and not just on the first.
    for (int i = 0; i < 2; i++) {
        g_snes->ram[0x200] = 0;
        script_step();
        EXPECT_EQ(g_snes->ram[0x200], 1) << i;
    }
    g_snes->ram[0x200] = 0;
    script_step();
    EXPECT_EQ(g_snes->ram[0x200], 0) << "pokefor stops after its frames";
    // This step reaches the forcepoke line. The loop below takes no more steps, so each write
    // there comes from script_apply_force_pokes alone.
    script_step();
    for (int i = 0; i < 3; i++) {
        g_snes->ram[0x300] = 0;
        script_apply_force_pokes();
        EXPECT_EQ(g_snes->ram[0x300], 0x7F) << "a force poke stays in force";
    }
}

// A script may run before the machine is built (or without one): its
// pokes go nowhere and its untils read zeros.
TEST_F(ScriptPlayerTest, WithoutAMachinePokesGoNowhereAndUntilsReadZeros) {
    // Takes away the machine that SetUp installed. The until compares with 0 at the very address
    // poked with AA, so it passes only if the poke left no trace.
    g_snes = nullptr;
    std::string said = load("poke 100 AABB\nforcepoke 300 7F\nuntil 100 == 0\nquit");
    testing::internal::CaptureStderr();
    // The limit of six steps keeps a script that never ends from hanging the test; the check for
    // its end below fails instead.
    for (int i = 0; i < 6 && !script_ended(); i++) {
        script_step();
        script_apply_force_pokes();
    }
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("until 00100 ok after 0 frames"), std::string::npos) << said;
    EXPECT_TRUE(script_ended());
    EXPECT_FALSE(script_timed_out());
}

TEST_F(ScriptPlayerTest, SwitchesAndDump) {
    TempDir dumps;
    setenv("TESSERA_DUMP_DIR", dumps.path.c_str(), 1);
    load("turbo on\nrenderer toggle\ndump after-boot\nturbo off");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // All four commands take no frame time, so this single step runs them in order. The "turbo on"
    // message is thus the only sign that turbo was ever on, as the flag is off again by the end.
    script_step();
    testing::internal::GetCapturedStdout();
    std::string said = testing::internal::GetCapturedStderr();
    unsetenv("TESSERA_DUMP_DIR");
    EXPECT_NE(said.find("turbo on"), std::string::npos) << said;
    EXPECT_NE(said.find("renderer=new"), std::string::npos) << said;
    EXPECT_NE(said.find("dump after-boot ok"), std::string::npos) << said;
    // The dump holds the whole work RAM, 0x20000 or 131072 bytes.
    EXPECT_EQ(os_file_size(dumps.file("after-boot.wram.bin").c_str()), 0x20000);
    EXPECT_NE(said.find("turbo off"), std::string::npos) << said;
    EXPECT_EQ(g_render_options & 1u, 1u);
    EXPECT_FALSE(g_turbo);
}

TEST_F(ScriptPlayerTest, LoadingAFile) {
    TempDir dir;
    std::string path = dir.file("missing.txt");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(script_load(path.c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("script: cannot open '" + path + "'"), std::string::npos);
    path = dir.file("run.txt");
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    // Lines end in CR LF. The carriage return must not become part of a word, or "quit" would not
    // be recognised and the count below would not reach 2.
    fputs("press a\r\nquit\r\n", f);
    fclose(f);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(script_load(path.c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("script: loaded 2 entries from '" + path + "'"),
              std::string::npos);
}

}  // namespace
