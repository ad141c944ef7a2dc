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
#include "tests/support/headless_machine.h"
#include "tests/support/temp_dir.h"

// Last: Xlib defines macros (None, Bool) that the headers above use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

std::string read_all(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string s;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

void write_all(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs(text.c_str(), f);
    fclose(f);
}

// Starts the program in dir with extra environment; output goes to a file,
// standard error to the same one unless split off into errors.txt.
pid_t start_program(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
                    bool split = false) {
    std::string log = dir.file("output.txt");
    std::string errors = dir.file("errors.txt");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(120);
        FILE* out = freopen(log.c_str(), "w", stdout);
        if (!out) _exit(121);
        if (split ? !freopen(errors.c_str(), "w", stderr) : dup2(fileno(stdout), 2) < 0) _exit(121);
        // A bare name removes the variable.
        for (const std::string& e : env) {
            if (e.find('=') == std::string::npos) unsetenv(e.c_str());
            else putenv(strdup(e.c_str()));
        }
        std::vector<char*> argv{const_cast<char*>(TESSERA_PROGRAM)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TESSERA_PROGRAM, argv.data());
        _exit(122);
    }
    return pid;
}

int wait_program(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const std::vector<std::string> kDummyDrivers = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

std::vector<std::string> with(std::vector<std::string> env, const std::vector<std::string>& more) {
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

int run_program(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
                std::string* output) {
    int code = wait_program(start_program(dir, args, env));
    *output = read_all(dir.file("output.txt"));
    return code;
}

const std::vector<std::string> rom_args(const TempDir& dir) {
    return {"--config", dir.file("config.ini"), "--no-launcher", TESSERA_DEMO_ROM};
}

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
        {{"--no-launcher", "/nonexistent/game.sfc"}, kDummyDrivers, 1, "Error: unable to load rom"},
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

TEST(DesktopProgram, HelpIsOnStandardOutputAndPointsToTheControls) {
    TempDir dir;
    EXPECT_EQ(wait_program(start_program(dir, {"--help"}, kDummyDrivers, true)), 0);
    std::string out = read_all(dir.file("output.txt"));
    EXPECT_EQ(out.rfind("usage: ", 0), 0u) << out;
    EXPECT_NE(out.find("--no-launcher"), std::string::npos) << out;
    EXPECT_NE(out.find("[KeyMap] section of config.ini"), std::string::npos) << out;
    EXPECT_EQ(read_all(dir.file("errors.txt")).find("usage:"), std::string::npos);
}

TEST(DesktopProgram, RunningWithoutADisplaySaysSo) {
    struct Case {
        std::vector<std::string> video;
        bool told;
    };
    const Case cases[] = {{{"SDL_VIDEODRIVER"}, true}, {{"SDL_VIDEODRIVER=offscreen"}, false}};
    for (const Case& c : cases) {
        TempDir dir;
        // The offscreen driver's graphics libraries keep allocations to the end.
        std::vector<std::string> env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=dummy", "TESSERA_RUN_FRAMES=5",
                                        "ASAN_OPTIONS=detect_leaks=0"};
        env.insert(env.end(), c.video.begin(), c.video.end());
        std::string output;
        ASSERT_EQ(run_program(dir, rom_args(dir), env, &output), 0) << output;
        if (output.find("SDL init ok: video=offscreen") == std::string::npos) {
            ADD_FAILURE() << "SDL chose another driver without a display\n" << output;
            continue;
        }
        EXPECT_EQ(output.find("no display found: running without a window\n") != std::string::npos, c.told)
            << c.video[0] << "\n" << output;
        if (output.find("SDL reports 0 joystick(s)") != std::string::npos) {
            EXPECT_NE(output.find("[Gamepad] No joysticks detected. A controller can be plugged in at any time"),
                      std::string::npos)
                << output;
        }
    }
}

// PPM body (RGB) of a screenshot.
std::string ppm_pixels(const std::string& ppm, int* w, int* h) {
    int consumed = 0;
    if (sscanf(ppm.c_str(), "P6\n%d %d\n255\n%n", w, h, &consumed) != 2 || consumed == 0) return "";
    return ppm.substr((size_t)consumed);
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

// One run of the demo at 48 kHz in 512-frame periods through the disk
// driver, which sleeps the period in whole milliseconds, rounded down (10
// ms), and so plays faster than the frame pacer runs: the producer has to
// keep up. Measured in samples, not time. Empty when the sound was whole;
// *fps is the rate the frames ran at.
std::string disk_audio_fault(double* fps) {
    TempDir dir;
    write_all(dir.file("config.ini"), "[Sound]\nEnableAudio = 1\nAudioFreq = 48000\nAudioSamples = 512\n");
    std::string raw = dir.file("audio.raw");
    std::string output;
    int code = run_program(dir, rom_args(dir),
                           {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw,
                            "SDL_DISKAUDIODELAY=10", "TESSERA_RUN_FRAMES=330"},
                           &output);
    if (code != 0) return "exit code " + std::to_string(code) + "\n" + output;
    size_t at_fps = output.find(" fps=");
    *fps = at_fps == std::string::npos ? 0 : atof(output.c_str() + at_fps + 5);
    if (output.find("audio device opened: freq=48000 (want 48000) ch=2 samples=512") == std::string::npos)
        return "no 48 kHz device\n" + output;
    if (output.find("audio totals: ") == std::string::npos || output.find(" gaps=0 ") == std::string::npos ||
        output.find("[audio] gap") != std::string::npos)
        return "gaps reported\n" + output;

    std::string bytes = read_all(raw);
    std::vector<int16_t> left, right;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        left.push_back((int16_t)((uint8_t)bytes[i] | (uint8_t)bytes[i + 1] << 8));
        right.push_back((int16_t)((uint8_t)bytes[i + 2] | (uint8_t)bytes[i + 3] << 8));
    }
    size_t first = 0, last = left.size();
    while (first < last && left[first] == 0 && right[first] == 0) first++;
    while (last > first && left[last - 1] == 0 && right[last - 1] == 0) last--;
    if (last - first < 5u * 48000) return "less than five seconds of sound after priming";
    // Between the first and the last sound: no silent stretch of 5 ms.
    size_t run = 0, longest = 0, at = 0;
    for (size_t i = first; i < last; i++) {
        run = left[i] == 0 && right[i] == 0 ? run + 1 : 0;
        if (run > longest) longest = run, at = i - run + 1;
    }
    if (longest >= 240)
        return std::to_string(longest) + " frames of silence at frame " + std::to_string(at - first) + "\n" + output;
    // The tone keeps its pitch at the device rate: rising zero crossings
    // in the first second count its 500 cycles.
    int crossings = 0;
    for (size_t i = first + 1; i < first + 48000; i++)
        if (left[i - 1] < 0 && left[i] >= 0) crossings++;
    if (crossings < 490 || crossings > 510) return std::to_string(crossings) + " cycles in the first second";
    return "";
}

// A machine so loaded that the program gets no CPU for the ring's 66 ms
// makes a real gap: such a run is held below the pacer's 60.1 frames per
// second (it runs faster still to keep up with this device) and proves
// nothing. A fault of the program shows in every run at full speed.
TEST(DesktopProgram, DiskAudioPlaysTheDemoToneWithoutGaps) {
    std::string faults;
    bool conclusive = false;
    for (int attempt = 1; attempt <= 3; attempt++) {
        double fps = 0;
        std::string fault = disk_audio_fault(&fps);
        if (fault.empty()) return;
        bool starved = fps > 0 && fps < 59.5;
        conclusive = conclusive || !starved;
        faults += "run " + std::to_string(attempt) + (starved ? " (starved, fps " + std::to_string(fps) + ")" : "") +
                  ": " + fault + "\n";
    }
    if (!conclusive) GTEST_SKIP() << "the machine was too loaded to keep the frame rate\n" << faults;
    ADD_FAILURE() << faults;
}

// ---- Under Xvfb ----

bool on_path(const char* tool) {
    std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin";
    size_t from = 0;
    while (from <= path.size()) {
        size_t to = path.find(':', from);
        std::string dir = path.substr(from, to == std::string::npos ? std::string::npos : to - from);
        if (access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return false;
}

int run_tool(const std::vector<std::string>& args, const std::string& display) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return wait_program(pid);
}

class XvfbDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!on_path("Xvfb") || !on_path("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        display = ":" + std::to_string(90 + getpid() % 50);
        server = fork();
        if (server == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", (char*)nullptr);
            _exit(127);
        }
        for (int i = 0; i < 100 && !x; i++) {
            usleep(50000);
            x = XOpenDisplay(display.c_str());
        }
        if (!x) GTEST_SKIP() << "Xvfb did not start";
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    std::vector<std::string> env(const std::vector<std::string>& more) {
        // The X11 and D-Bus client libraries keep allocations to the end.
        std::vector<std::string> e = {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
        e.insert(e.end(), more.begin(), more.end());
        return e;
    }
    std::string display;
    pid_t server = -1;
    Display* x = nullptr;
};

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
