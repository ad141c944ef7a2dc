// The real program on the demo ROM: exit codes and messages, the presented
// frame against the headless render, battery RAM across runs, the sound
// stream, and, under Xvfb, keys and the window's picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "tests/host/program_runner.h"
#include "tests/support/headless_machine.h"
#include "tests/support/temp_dir.h"

// Last: Xlib defines macros (None, Bool) that the headers above use as names.
#include "tests/host/xvfb_fixture.h"

namespace {

TEST(DesktopProgram, FailureTable) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {{"--bogus"}, kDummyDrivers, 2, "unknown option: --bogus"},
        {{"--script"}, kDummyDrivers, 2, "--script requires a path"},
        {{"--help"}, kDummyDrivers, 0, "usage:"},
        {{"--no-launcher", "/nonexistent/game.sfc"}, kDummyDrivers, 1,
         "cannot open /nonexistent/game.sfc: No such file or directory"},
        {{"--no-launcher", TESSERA_DEMO_ROM}, {"SDL_VIDEODRIVER=no-such-driver", "SDL_AUDIODRIVER=dummy"}, 1,
         "Failed to init SDL:"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> args = {"--config", dir.file("config.ini")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string output;
        EXPECT_EQ(run_program(dir, args, c.env, &output), c.code) << c.args[0] << "\n" << output;
        EXPECT_NE(output.find(c.text), std::string::npos) << c.args[0] << "\n" << output;
    }
}

TEST(DesktopProgram, PresentedFrameEqualsTheHeadlessRender) {
    TempDir dir;
    std::string shot = dir.file("shot.ppm");
    std::string output;
    ASSERT_EQ(run_program(dir, rom_args(dir),
                          with(kDummyDrivers, {"TESSERA_RUN_FRAMES=90", "TESSERA_SCREENSHOT=" + shot,
                                               "TESSERA_SCREENSHOT_FRAME=90"}),
                          &output),
              0)
        << output;
    EXPECT_NE(output.find("exit: RUN_FRAMES reached after 90 frames"), std::string::npos) << output;
    int w = 0, h = 0;
    std::string rgb = ppm_pixels(read_all(shot), &w, &h);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 224);

    std::string why;
    ASSERT_TRUE(headless_boot(TESSERA_DEMO_ROM, &why)) << why;
    headless_run_frames(90, 0, true);
    const uint32_t* fb = g_snes->ppu->framebuffer;
    int differing = 0;
    for (int i = 0; i < 256 * 224; i++) {
        uint32_t p = fb[(i / 256) * (g_snes->ppu->pitch / 4) + i % 256];
        if ((uint8_t)rgb[i * 3] != (uint8_t)(p >> 16) || (uint8_t)rgb[i * 3 + 1] != (uint8_t)(p >> 8) ||
            (uint8_t)rgb[i * 3 + 2] != (uint8_t)p)
            differing++;
    }
    EXPECT_EQ(differing, 0);
}

TEST(DesktopProgram, BatteryRamSurvivesAQuitAndRestart) {
    TempDir dir;
    std::string output;
    auto env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=20"});
    ASSERT_EQ(run_program(dir, rom_args(dir), env, &output), 0) << output;
    std::string first = read_all(dir.file("saves/save.srm"));
    ASSERT_EQ(first.size(), 8192u);
    ASSERT_EQ(run_program(dir, rom_args(dir), env, &output), 0) << output;
    std::string second = read_all(dir.file("saves/save.srm"));
    ASSERT_EQ(second.size(), 8192u);
    auto counter = [](const std::string& s) { return (uint8_t)s[0] | (uint8_t)s[1] << 8; };
    EXPECT_EQ(counter(first), 1);
    EXPECT_EQ(counter(second), 2);
    EXPECT_EQ(read_all(dir.file("saves/save.srm.bak")), first);
}

TEST(DesktopProgram, DiskAudioIsTheDemoToneAtTheDeviceRate) {
    TempDir dir;
    write_all(dir.file("config.ini"), "[Sound]\nEnableAudio = 1\nAudioFreq = 48000\n");
    std::string raw = dir.file("audio.raw");
    std::string output;
    ASSERT_EQ(run_program(dir, rom_args(dir),
                          // The device plays at half speed, so the ring cannot run dry
                          // on a busy machine and the producer throttle is exercised.
                          {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw,
                           "SDL_DISKAUDIODELAY=85", "TESSERA_RUN_FRAMES=150"},
                          &output),
              0)
        << output;
    ASSERT_NE(output.find("audio device opened: freq=48000"), std::string::npos) << output;
    std::string bytes = read_all(raw);
    std::vector<int16_t> left;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) left.push_back((int16_t)((uint8_t)bytes[i] | (uint8_t)bytes[i + 1] << 8));
    size_t start = 0;
    while (start < left.size() && left[start] == 0) start++;
    ASSERT_LT(start + 48000, left.size()) << "less than a second of sound after priming";
    // One second after the start: no silent stretch (underflow), and the
    // rising zero crossings count the tone's cycles.
    int crossings = 0, silent_run = 0, longest_silence = 0;
    for (size_t i = start + 1; i < start + 48000; i++) {
        if (left[i - 1] < 0 && left[i] >= 0) crossings++;
        silent_run = left[i] == 0 ? silent_run + 1 : 0;
        longest_silence = std::max(longest_silence, silent_run);
    }
    EXPECT_NEAR(crossings, 500, 10);
    EXPECT_LT(longest_silence, 48);
}

// ---- Under Xvfb ----

// Distinct colours in the centre of the screen (the window is centred).
int screen_colours(Display* x) {
    Window root = DefaultRootWindow(x);
    XImage* image = XGetImage(x, root, 200, 150, 400, 300, AllPlanes, ZPixmap);
    if (!image) return 0;
    std::vector<unsigned long> seen;
    for (int yy = 0; yy < 300; yy += 3)
        for (int xx = 0; xx < 400; xx += 3) {
            unsigned long p = XGetPixel(image, xx, yy) & 0xFFFFFF;
            if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
        }
    XDestroyImage(image);
    return (int)seen.size();
}

TEST_F(XvfbDisplay, WindowShowsThePictureAndKeysMoveTheSprite) {
    TempDir still_dir, moved_dir;
    const int frames = 360;
    auto run_env = [&](const TempDir& d) {
        return env({"TESSERA_RUN_FRAMES=" + std::to_string(frames), "TESSERA_SCREENSHOT=" + d.file("shot.ppm"),
                    "TESSERA_SCREENSHOT_FRAME=" + std::to_string(frames)});
    };
    std::string output;
    ASSERT_EQ(run_program(still_dir, rom_args(still_dir), run_env(still_dir), &output), 0) << output;

    pid_t pid = start_program(moved_dir, rom_args(moved_dir), run_env(moved_dir));
    ASSERT_EQ(run_tool({"xdotool", "search", "--sync", "--name", "Lumen Drift", "windowfocus", "--sync"}, display), 0);
    // A loaded machine can take a while to show the first frames: look for up to 10 s.
    int colours = 0;
    for (int i = 0; i < 40 && (colours = screen_colours(x)) <= 4; i++) usleep(250000);
    EXPECT_GT(colours, 4) << "the window shows no picture";
    run_tool({"xdotool", "keydown", "Right"}, display);
    usleep(1500000);
    run_tool({"xdotool", "keyup", "Right"}, display);
    ASSERT_EQ(wait_program(pid), 0) << read_all(moved_dir.file("output.txt"));

    int w1, h1, w2, h2;
    std::string still = ppm_pixels(read_all(still_dir.file("shot.ppm")), &w1, &h1);
    std::string moved = ppm_pixels(read_all(moved_dir.file("shot.ppm")), &w2, &h2);
    ASSERT_EQ(still.size(), 256u * 224 * 3);
    ASSERT_EQ(moved.size(), still.size());
    EXPECT_NE(still, moved) << "holding Right did not change the picture";
}

}  // namespace
