// Hotkeys on the real program under Xvfb with openbox: a key press the
// program takes for itself (a hotkey, a chord, an overlay) never reaches
// the game, while the same key alone still presses its button; and every
// screenshot press makes a file of its own, however close together.
#include <gtest/gtest.h>
#include <signal.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "tests/host/program_runner.h"
#include "tests/support/disk_faults.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_session.h"

// Last: Xlib's macros.
#include <X11/Xlib.h>

namespace {

// The frames at which the demo's copy of the pad ($0006, read from $4218
// each frame) changed its high byte, from the work RAM trace; bit 4 of that
// byte is Start.
struct PadHigh {
    unsigned frame;
    unsigned value;
};
std::vector<PadHigh> pad_high_bytes(const std::string& wram_trace) {
    std::vector<PadHigh> changes;
    std::string text = read_all(wram_trace);
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        unsigned frame = 0, adr = 0, old = 0, value = 0;
        if (sscanf(text.c_str() + at, "{\"f\":%u,\"adr\":\"0x%x\",\"old\":\"0x%x\",\"val\":\"0x%x\"}", &frame, &adr, &old,
                   &value) == 4 &&
            adr == 7)
            changes.push_back({frame, value});
    }
    return changes;
}

constexpr unsigned kStart = 0x10;

// Whether the game held Start at that frame.
bool start_at(const std::vector<PadHigh>& changes, unsigned frame) {
    unsigned value = 0;
    for (const PadHigh& c : changes)
        if (c.frame <= frame) value = c.value;
    return value & kStart;
}

// The first frame from `from` on at which the game saw Start, 0 for none.
unsigned first_start_from(const std::vector<PadHigh>& changes, unsigned from) {
    if (start_at(changes, from)) return from;
    for (const PadHigh& c : changes)
        if (c.frame > from && c.value & kStart) return c.frame;
    return 0;
}

// An X window of the test's own, to take the focus away from the game.
class OtherWindow {
public:
    explicit OtherWindow(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
        if (!x_) return;
        w_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 100, 100, 0, 0, 0);
        XStoreName(x_, w_, name());
        XMapWindow(x_, w_);
        XSync(x_, False);
    }
    ~OtherWindow() {
        if (x_) XCloseDisplay(x_);
    }
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;
    static const char* name() { return "elsewhere"; }

private:
    Display* x_;
    Window w_ = 0;
};

// A screen of its own with openbox on it, for each case.
class HotkeysProgram : public testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"xdotool", "openbox"})
            if (!tool_on_path(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        std::string why;
        if (!screen.start(1280, 800, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(wm.start(screen.display(), &why)) << why;
    }
    // The X11 and D-Bus client libraries keep allocations to the end.
    std::vector<std::string> program_env(const std::vector<std::string>& more) const {
        return with({"DISPLAY=" + screen.display(), "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
                     "TESSERA_RUN_FRAMES=1000000"},
                    more);
    }
    void keys(const std::vector<std::string>& xdotool_args) {
        std::vector<std::string> args = {"xdotool"};
        args.insert(args.end(), xdotool_args.begin(), xdotool_args.end());
        screen.run(args);
    }
    XvfbSession screen;
    WindowManager wm;
};

// One run of the game: its log, its frame count (the state trace's rows)
// and what it read from the pad (the work RAM trace).
struct GameRun {
    TempDir dir;
    std::string log = dir.file("output.txt");
    std::string frames_trace = dir.file("frames.csv");
    std::string wram_trace = dir.file("wram.jsonl");
    ChildProcess run;

    unsigned frames() const {
        std::string text = read_all(frames_trace);
        unsigned n = 0;
        for (char c : text) n += c == '\n';
        return n;
    }
    bool wait_frames(unsigned more) {
        const unsigned until = frames() + more;
        return wait_until([&] { return frames() >= until; }, 60);
    }
    int times_said(const std::string& text) const {
        std::string output = read_all(log);
        int n = 0;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) n++;
        return n;
    }
};

TEST_F(HotkeysProgram, AKeyTheProgramTakesNeverPressesTheGamesButton) {
    if (IsSkipped() || HasFatalFailure()) return;
    // What the game must have seen: Start from the frame its Return went
    // down on (never before), held still at another when that is not 0; no
    // Start at all when `from` stays UINT_MAX.
    struct Seen {
        unsigned from = UINT_MAX;
        unsigned held_at = 0;
    };
    struct Case {
        const char* name;
        std::function<Seen(GameRun&)> play;
        const char* keymap = "Fullscreen = Alt+Return\nRewind = F12\n";
    };
    auto down = [this](const char* key) { keys({"keydown", key}); };
    auto up = [this](const char* key) { keys({"keyup", key}); };
    auto fullscreen_said = [](GameRun& g, int before) {
        return wait_until([&] { return g.times_said("toast: Fullscreen\n") > before; }, 60);
    };
    const Case cases[] = {
        {"Return alone presses Start",
         [&](GameRun& g) {
             Seen seen{g.frames()};
             down("Return");
             EXPECT_TRUE(g.wait_frames(30));
             up("Return");
             return seen;
         }},
        {"Alt+Return goes fullscreen and presses nothing",
         [&](GameRun& g) {
             down("alt");
             down("Return");
             EXPECT_TRUE(fullscreen_said(g, 0)) << read_all(g.log);
             EXPECT_TRUE(g.wait_frames(30));
             up("Return");
             up("alt");
             EXPECT_TRUE(g.wait_frames(10));
             return Seen{};
         }},
        {"Return bound to a hotkey of its own does that and presses nothing",
         [&](GameRun& g) {
             down("Return");
             EXPECT_TRUE(wait_for_text(g.log, "toast: No widescreen for this title", 60)) << read_all(g.log);
             EXPECT_TRUE(g.wait_frames(30));
             up("Return");
             EXPECT_TRUE(g.wait_frames(10));
             return Seen{};
         },
         "ToggleWidescreen = Return\n"},
        {"Return held before Alt stays the game's Start",
         [&](GameRun& g) {
             Seen seen{g.frames()};
             down("Return");
             EXPECT_TRUE(g.wait_frames(10));
             // Return's repeats now come with Alt: no fullscreen, and Start
             // stays down to the end.
             down("alt");
             EXPECT_TRUE(g.wait_frames(60));
             seen.held_at = g.frames();
             up("Return");
             up("alt");
             EXPECT_EQ(g.times_said("toast: Fullscreen\n"), 0) << read_all(g.log);
             return seen;
         }},
        {"Return that commits the rewind strip presses nothing",
         [&](GameRun& g) {
             EXPECT_TRUE(g.wait_frames(90));  // moments in the ring to go back to
             keys({"key", "F12"});
             EXPECT_TRUE(wait_for_text(g.log, "rewind filmstrip OPEN", 60)) << read_all(g.log);
             keys({"key", "Left"});
             down("Return");
             EXPECT_TRUE(wait_for_text(g.log, "toast: Went back", 60)) << read_all(g.log);
             EXPECT_TRUE(g.wait_frames(30));
             up("Return");
             EXPECT_TRUE(g.wait_frames(10));
             return Seen{};
         }},
        {"Alt+Return held while the focus goes elsewhere, then Return alone",
         [&](GameRun& g) {
             down("alt");
             down("Return");
             EXPECT_TRUE(fullscreen_said(g, 0)) << read_all(g.log);
             EXPECT_TRUE(g.wait_frames(20));
             OtherWindow other(screen.display());
             EXPECT_NE(x_focus_window(screen.display(), OtherWindow::name()).id, 0u);
             up("Return");
             up("alt");
             EXPECT_TRUE(g.wait_frames(20));
             EXPECT_NE(x_focus_window(screen.display(), kProgramWindow).id, 0u);
             EXPECT_TRUE(g.wait_frames(20));
             Seen seen{g.frames()};
             down("Return");
             EXPECT_TRUE(g.wait_frames(30));
             up("Return");
             return seen;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun g;
        write_all(g.dir.file("config.ini"), std::string("[KeyMap]\n") + c.keymap);
        // keybinds.ini beside a copy of its own: Return is Start.
        const std::string program = copy_program(g.dir.path);
        g.run = start_program_as(program, g.dir, "output.txt", rom_args(g.dir),
                                 program_env({"TESSERA_STATE_TRACE=" + g.frames_trace,
                                              "TESSERA_WRAM_TRACE_FILE=" + g.wram_trace}));
        ASSERT_NE(focus_program_window(g.dir, screen.display()), 0u) << read_all(g.log);
        ASSERT_TRUE(g.wait_frames(10)) << read_all(g.log);
        const Seen seen = c.play(g);
        if (HasFatalFailure()) return;
        g.run.signal(SIGTERM);
        ASSERT_EQ(g.run.wait(120), 0) << read_all(g.log);
        const std::vector<PadHigh> pad = pad_high_bytes(g.wram_trace);
        ASSERT_FALSE(pad.empty()) << "no pad reads in the work RAM trace";
        const unsigned first = first_start_from(pad, 1);
        if (seen.from == UINT_MAX) {
            EXPECT_EQ(first, 0u) << "the game saw Start at frame " << first;
        } else {
            EXPECT_NE(first, 0u) << "the game never saw Start";
            EXPECT_GE(first, seen.from) << "the game saw Start at frame " << first << ", before its Return";
        }
        if (seen.held_at) {
            EXPECT_TRUE(start_at(pad, seen.held_at)) << "Start let go by frame " << seen.held_at;
        }
    }
}

// The screenshots the run has written.
std::vector<std::string> screenshots_in(const TempDir& dir) {
    std::vector<std::string> names, shots;
    os_list_directory(dir.file("screenshots").c_str(), &names);
    for (const std::string& name : names)
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0) shots.push_back(name);
    return shots;
}

// Three Ctrl+F9 presses make three files: a quarter of a second apart;
// tapped faster than a frame is drawn, here while the disk takes the first
// screenshot (each sync waits 300 ms), so that the other two come in one
// pass over the events; and while the game is paused, when no frame is
// drawn unless something changes.
TEST_F(HotkeysProgram, EachScreenshotPressMakesItsOwnFile) {
    if (IsSkipped() || HasFatalFailure()) return;
    const std::vector<std::string> apart = {"key", "--delay", "250", "ctrl+F9", "ctrl+F9", "ctrl+F9"};
    struct Case {
        const char* name;
        bool paused;
        bool slow_disk;
        std::vector<std::string> presses;  // xdotool's arguments
    };
    const Case cases[] = {
        {"three presses 0.25 s apart", false, false, apart},
        {"three quick taps on a slow disk", false, true, {"key", "ctrl+F9", "ctrl+F9", "ctrl+F9"}},
        {"three presses while paused", true, false, apart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string log = dir.file("output.txt");
        write_all(dir.file("config.ini"), "[Graphics]\nOutputMethod = OpenGL\n[KeyMap]\nScreenshot = Ctrl+F9\n");
        std::vector<std::string> args = rom_args(dir);
        if (c.paused) args.insert(args.end() - 1, "--paused");
        std::vector<std::string> env = program_env({});
        if (c.slow_disk) env = with_disk_faults(with(env, {"DISK_FAULT_SLOW_SYNC_MS=300"}));
        ChildProcess run = start_program(dir, args, env);
        ASSERT_NE(focus_program_window(dir, screen.display()), 0u) << read_all(log);
        ASSERT_TRUE(wait_for_text(log, c.paused ? "toast: Paused\n" : "first frame simulated", 60)) << read_all(log);
        keys(c.presses);
        auto saved = [&] {
            std::string output = read_all(log);
            int n = 0;
            for (size_t at = output.find("Screenshot saved: "); at != std::string::npos;
                 at = output.find("Screenshot saved: ", at + 1))
                n++;
            return n;
        };
        EXPECT_TRUE(wait_until([&] { return saved() >= 3; }, 60)) << read_all(log);
        run.signal(SIGTERM);
        EXPECT_EQ(run.wait(120), 0) << read_all(log);
        EXPECT_EQ(saved(), 3) << read_all(log);
        EXPECT_EQ(screenshots_in(dir).size(), 3u) << read_all(log);
    }
}

}  // namespace
