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
#include <regex>
#include <string>
#include <vector>

#include "runtime/common/os.h"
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

// Starts the program in dir with extra environment; output goes to a file.
pid_t start_program(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::string log = dir.file("output.txt");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(120);
        FILE* out = freopen(log.c_str(), "w", stdout);
        if (!out || dup2(fileno(stdout), 2) < 0) _exit(121);
        for (const std::string& e : env) putenv(strdup(e.c_str()));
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

// Capture precedence in the real program: the command line, then the
// environment, then config.ini, then the title's default (off for the demo).
TEST(DesktopProgram, CoverageCapturePrecedence) {
    struct Case {
        const char* flag;                 // command-line switch, or null
        std::vector<std::string> env;     // capture switches
        const char* config;               // [Diagnostics] CoverageCapture, or null
        const char* source;               // the enable source, or null for capture off
    };
    const Case cases[] = {
        {nullptr, {}, nullptr, nullptr},
        {nullptr, {"TESSERA_TIER2_CAPTURE=1"}, nullptr, "environment"},
        {"--coverage-capture=off", {"TESSERA_TIER2_CAPTURE=1"}, nullptr, nullptr},
        {"--coverage-capture=on", {"TESSERA_TIER2_CAPTURE=0"}, "0", "launch"},
        {"--coverage-capture=off", {}, "1", nullptr},
        {nullptr, {}, "1", "config"},
        {nullptr, {}, "0", nullptr},
        {nullptr, {"TESSERA_TIER2_CAPTURE=off"}, "1", nullptr},
        {nullptr, {"TESSERA_TIER2_CAPTURE=", "TESSERA_TIER2=Yes"}, "0", "environment"},
        {nullptr, {"TESSERA_TIER2_CAPTURE=bogus"}, "1", "config"},
        {nullptr, {"TESSERA_TIER2_JOURNAL=journal"}, nullptr, "journal environment"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string cov = dir.file("cov");
        SCOPED_TRACE(testing::Message() << (c.flag ? c.flag : "-") << " " << (c.env.empty() ? "-" : c.env[0]) << " "
                                        << (c.config ? c.config : "-"));
        if (c.config) write_all(dir.file("config.ini"), std::string("[Diagnostics]\nCoverageCapture = ") + c.config + "\n");
        std::vector<std::string> args = {"--config", dir.file("config.ini"), "--no-launcher"};
        if (c.flag) args.push_back(c.flag);
        args.push_back(TESSERA_DEMO_ROM);
        std::vector<std::string> env = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=30", "TESSERA_COVERAGE_DIR=" + cov});
        for (std::string e : c.env) {
            if (e == "TESSERA_TIER2_JOURNAL=journal") e = "TESSERA_TIER2_JOURNAL=" + dir.file("journal.jsonl");
            env.push_back(e);
        }
        std::string output;
        ASSERT_EQ(run_program(dir, args, env, &output), 0) << output;
        bool bogus = !c.env.empty() && c.env[0] == "TESSERA_TIER2_CAPTURE=bogus";
        size_t warned = output.find("[coverage] invalid boolean 'bogus'; override ignored\n");
        EXPECT_EQ(warned != std::string::npos, bogus) << output;
        if (bogus) {
            EXPECT_EQ(output.find("invalid boolean", warned + 20), std::string::npos) << "said once";
        }
        if (!c.source) {
            EXPECT_EQ(output.find("[coverage]"), std::string::npos) << output;
            EXPECT_FALSE(os_file_exists(cov.c_str())) << "nothing written with capture off";
            continue;
        }
        std::smatch m;
        std::string pattern = "\\[coverage\\] enabled \\(" + std::string(c.source) + "\\); export: (" + cov +
                              "/lumen/lumen_[0-9]+_p[0-9]+_s1\\.json)\n";
        ASSERT_TRUE(std::regex_search(output, m, std::regex(pattern))) << output;
        std::string checkpoint = m[1].str();
        std::string out;
        ASSERT_EQ(os_run_capture({"python3", TESSERA_COVERAGE_JSON, "checkpoint", checkpoint}, &out), 0) << out;
        EXPECT_NE(out.find("\ntitle lumen\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\nidentity.mapper lorom\n"), std::string::npos) << out;
        std::string journal = c.env.empty() || c.env[0] != "TESSERA_TIER2_JOURNAL=journal"
                                  ? checkpoint + "l"
                                  : dir.file("journal.jsonl");
        ASSERT_EQ(os_run_capture({"python3", TESSERA_COVERAGE_JSON, "journal", journal}, &out), 0) << out;
        EXPECT_NE(out.find("line "), std::string::npos) << "the demo's calls are journalled";
    }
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
