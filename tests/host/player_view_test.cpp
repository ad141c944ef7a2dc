// What the player sees of what the program did, through the real program:
// a sound device that does not open, a refused mod plan, keys while paused, the toasts of the
// window keys and the rewind strip, and the reasons of refused states.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/video.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "tests/host/demo_mod_package.h"
#include "tests/host/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_windows.h"
#include "tests/host/xvfb_fixture.h"

namespace {

// The program's state after 120 frames of the demo, as the Autosave keeps it.
std::string demo_state() {
    TempDir dir;
    write_all(dir.file("config.ini"), "[General]\nDisableFrameDelay = 1\nAutosave = 1\n[Sound]\nEnableAudio = 0\n");
    std::string output;
    EXPECT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_RUN_FRAMES=120"}), &output, 120), 0)
        << output;
    return read_all(dir.file("saves/autosave.sav"));
}

// The guarded envelope with its CRC-32 made again: magic, length, identity,
// the image, and the CRC over all before it.
std::string with_crc(std::string s) {
    uint64_t n = 0;
    for (int i = 0; i < 8; i++) n |= (uint64_t)(uint8_t)s[8 + i] << (8 * i);
    uint32_t crc = crc32_compute(s.data(), 48 + n);
    for (int i = 0; i < 4; i++) s[48 + n + i] = (char)(crc >> (8 * i));
    return s;
}

// The state as another version of the program would write it: its image's
// header holds the version at 52.
std::string with_version(std::string s, uint8_t version) {
    s[52] = (char)version;
    return with_crc(s);
}

// A sound device that does not open: SDL's disk driver aimed at a folder
// that is not there.
const std::vector<std::string> kNoSoundDevice = {"SDL_AUDIODRIVER=disk",
                                                 "SDL_DISKAUDIOFILE=/nonexistent-folder/audio.raw"};

// A refusal's box waits for the player: the program runs on until Return
// closes the box, then ends with status 1.
void closed_by_the_player(ChildProcess& run, const std::string& display, const XShownWindow& box,
                          const std::string& log) {
    EXPECT_TRUE(run.running()) << "the refusal did not wait for the player\n" << read_all(log);
    ASSERT_TRUE(x_focus(display, box));
    run_tool({"xdotool", "key", "Return"}, display);
    EXPECT_EQ(run.wait(60), 1) << read_all(log);
}

// Without a screen the refusal is printed with its fix, and the run ends
// with status 1.
TEST(PlayerView, ASoundDeviceThatDoesNotOpenEndsTheRunWithItsFix) {
    TempDir dir;
    write_all(dir.file("config.ini"), "[Sound]\nEnableAudio = 1\n");
    std::string output;
    std::vector<std::string> env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=5"});
    env.insert(env.end(), kNoSoundDevice.begin(), kNoSoundDevice.end());
    EXPECT_EQ(run_program(dir, rom_args(dir), env, &output, 60), 1) << output;
    EXPECT_NE(output.find("Failed to open audio device: Couldn't open /nonexistent-folder/audio.raw\n"
                          "To play without sound, set EnableAudio = 0 in the Sound section of " + dir.file("config.ini")),
              std::string::npos)
        << output;
}

// On a screen the refusal stays in a window, the game's own gone, until
// the player closes it; then the run ends with status 1.
TEST_F(XvfbDisplay, TheSoundRefusalStaysInAWindowUntilClosed) {
    TempDir dir;
    write_all(dir.file("config.ini"), "[Sound]\nEnableAudio = 1\n");
    std::vector<std::string> more = kNoSoundDevice;
    more.push_back("TESSERA_RUN_FRAMES=5");
    ChildProcess run = start_program(dir, rom_args(dir), env(more));
    const std::string log = dir.file("output.txt");
    ASSERT_TRUE(wait_for_text(log, "Failed to open audio device", 60)) << read_all(log);
    // The message box: a small window of the game's name (the game's own
    // window is 960 x 720).
    XShownWindow box;
    ASSERT_TRUE(wait_until([&] {
        box = x_shown_window(display, kProgramWindow);
        return box.id && x_window_place(display, box.id).height < 400;
    }, 60)) << read_all(log);
    closed_by_the_player(run, display, box, log);
}

// A mod plan the ROM refuses stays in a window until the player closes it,
// its long lines (a digest, a path) broken so that the window fits the
// screen; then the run ends with status 1.
TEST_F(XvfbDisplay, AModPlanRefusalStaysInAWindowThatFitsTheScreen) {
    TempDir dir;
    write_all(dir.file("config.ini"), "");
    const std::string package = dir.file("mods/preloaded/packages/lumen.example/1.0.0");
    ASSERT_TRUE(os_make_directories(package.c_str()));
    write_all(package + "/manifest.toml",
              demo_manifest(demo_identity(), "lumen.example", "[[feature]]\nid = \"hello\"\nname = \"Hello\"\n"));
    std::string rom = read_all(TESSERA_DEMO_ROM);
    write_all(dir.file("mods/preloaded/state.toml"),
              "format_version = 1\n\n[[package]]\nid = \"lumen.example\"\nversion = \"1.0.0\"\n\n"
              "[[feature]]\npackage_id = \"lumen.example\"\nid = \"hello\"\nenabled = true\n");
    rom.back() ^= 0x55;  // another dump
    write_all(dir.file("other.sfc"), rom);
    ChildProcess run =
        start_program(dir, {"--config", dir.file("config.ini"), "--no-launcher", dir.file("other.sfc")}, env({}));
    const std::string log = dir.file("output.txt");
    ASSERT_TRUE(wait_for_text(log, "  package lumen.example, feature hello: made for the dump whose SHA-256 is", 60))
        << read_all(log);
    XShownWindow box;
    ASSERT_TRUE(wait_until([&] {
        box = x_shown_window(display, kProgramWindow);
        return box.id != 0;
    }, 60)) << read_all(log);
    XWindowPlace place = x_window_place(display, box.id);
    EXPECT_GT(place.width, 0);
    EXPECT_GE(place.x, 0) << "the refusal runs off the screen: " << place.width << " wide";
    EXPECT_LE(place.x + place.width, 800) << "the refusal runs off the screen: " << place.width << " wide";
    closed_by_the_player(run, display, box, log);
}

// F1 while paused loads the state and shows it under the pause panel; a
// refused state's toast says why (a newer program's state names its
// version); both are in the window while paused.
TEST_F(XvfbDisplay, KeysWhilePausedShowWhatTheyDid) {
    const std::string state = demo_state();
    ASSERT_GT(state.size(), 131072u);
    TempDir dir;
    write_all(dir.file("config.ini"), "[Graphics]\nWindowSize = 512x448\nDisplayAspect = Full\n");
    ASSERT_TRUE(os_make_directories(dir.file("saves").c_str()));
    write_all(dir.file("saves/save0.sav"), state);
    write_all(dir.file("saves/save1.sav"), with_version(state, 99));
    std::vector<std::string> args = rom_args(dir);
    args.insert(args.end() - 1, "--paused");
    ChildProcess run = start_program(dir, args, env({"TESSERA_RUN_FRAMES=100000"}));
    const std::string log = dir.file("output.txt");
    const Window window = focus_program_window(dir, display);
    ASSERT_NE(window, 0u) << read_all(log);
    ASSERT_TRUE(wait_for_text(log, "toast: Paused", 60)) << read_all(log);
    int w = 0, h = 0;
    // Lit pixels below the toast panel: the demo's first frame is black.
    auto lit_below_panel = [&] {
        std::vector<uint32_t> px = x_window_pixels(x, window, &w, &h);
        int lit = 0;
        for (int y = 64; y < h; y++)
            for (int xx = 0; xx < w; xx++) lit += (px[(size_t)y * w + xx] & 0xF0F0F0) != 0;
        return lit;
    };
    ASSERT_TRUE(wait_until([&] { return lit_below_panel() < 100 && w == 512 && h == 448; }, 60))
        << "the paused window is not the black first frame: " << w << "x" << h;
    run_tool({"xdotool", "key", "F1"}, display);
    ASSERT_TRUE(wait_for_text(log, "toast: Slot 1 loaded", 60)) << read_all(log);
    int lit = 0;
    EXPECT_TRUE(wait_until([&] { return (lit = lit_below_panel()) > 5000; }, 60))
        << "the loaded state is not shown: " << lit << " lit pixels of " << w << "x" << h;
    run_tool({"xdotool", "key", "F2"}, display);
    EXPECT_TRUE(wait_for_text(log, "toast: Slot 2 load failed: state version 99: newer than this program", 60))
        << read_all(log);
    // The pause panel comes back once the toast is over.
    EXPECT_TRUE(wait_until([&] {
        std::string text = read_all(log);
        return text.rfind("toast: Paused") > text.find("toast: Slot 2 load failed");
    }, 60)) << read_all(log);
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(60), 0) << read_all(log);
    EXPECT_NE(read_all(log).find("*** Loading slot 1: saves/save0.sav"), std::string::npos) << read_all(log);
}

// The window keys and the rewind strip say what they did.
TEST_F(XvfbDisplay, WindowKeysAndTheRewindStripSayWhatTheyDid) {
    TempDir dir;
    write_all(dir.file("config.ini"), "[Graphics]\nWindowScale = 1\n");
    ChildProcess run = start_program(dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=100000"}));
    const std::string log = dir.file("output.txt");
    ASSERT_NE(focus_program_window(dir, display), 0u) << read_all(log);
    ASSERT_TRUE(wait_for_text(log, "first frame simulated", 60)) << read_all(log);
    struct Step {
        const char* key;
        const char* toast;
    };
    // The 800 x 600 screen takes 2x (640 x 480) and no more.
    const Step steps[] = {{"ctrl+Up", "Window 2x (640 x 480)"},  {"ctrl+Up", "Largest window for this screen"},
                          {"ctrl+Down", "Window 1x (320 x 240)"}, {"ctrl+Down", "Smallest window"},
                          {"alt+Return", "Fullscreen"},          {"alt+Return", "Window"}};
    size_t from = 0;
    for (const Step& s : steps) {
        run_tool({"xdotool", "key", s.key}, display);
        std::string line = std::string("toast: ") + s.toast + "\n";
        ASSERT_TRUE(wait_until([&] { return read_all(log).find(line, from) != std::string::npos; }, 60))
            << s.key << "\n" << read_all(log);
        from = read_all(log).find(line, from) + line.size();
    }
    // The steps took well over the two moments the ring needs; one back.
    run_tool({"xdotool", "key", "F12"}, display);
    ASSERT_TRUE(wait_for_text(log, "rewind filmstrip OPEN", 60)) << read_all(log);
    run_tool({"xdotool", "key", "Left"}, display);
    run_tool({"xdotool", "key", "Return"}, display);
    EXPECT_TRUE(wait_for_text(log, "toast: Went back ", 60)) << read_all(log);
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(60), 0) << read_all(log);
}

// The launcher offers the window sizes that fit the screen's usable area,
// as Ctrl+Up stops at: on 800 x 600, the 320 x 240 window's 2x and no more.
TEST_F(XvfbDisplay, TheWindowSizesOfferedFitTheScreen) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_EQ(video_largest_start_scale(), 2);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    unsetenv("SDL_VIDEODRIVER");
}

// A state --resume-state cannot load says why on its line: the version of
// a newer one, another game's, no state at all.
TEST(PlayerView, AResumeStateThatDoesNotLoadSaysWhy) {
    const std::string state = demo_state();
    ASSERT_GT(state.size(), 131072u);
    std::string other = state;
    other[20] ^= 1;
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {{"newer", with_version(state, 99), "state version 99: newer than this program"},
                          {"other", with_crc(other), "saved by another game or version"},
                          {"words", "not a state, only words", "not a save state"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_all(dir.file("state.sav"), c.bytes);
        std::vector<std::string> args = rom_args(dir);
        args.insert(args.begin(), {"--resume-state", dir.file("state.sav")});
        std::string output;
        EXPECT_EQ(run_program(dir, args, with(kDummyDrivers, {"TESSERA_RUN_FRAMES=2"}), &output, 60), 0) << output;
        EXPECT_NE(output.find("resume state FAILED to load (kept): " + dir.file("state.sav") + ": " + c.reason + "\n"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find(std::string("toast: State not loaded: ") + c.reason), std::string::npos) << output;
    }
}

}  // namespace
