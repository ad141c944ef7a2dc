// Window scales on the real program under Xvfb with openbox: the window
// grows a scale a Ctrl+Up press up to the largest whose frame fits the
// screen's usable area, and says so when a press finds no room for more;
// a resized window keeps its place unless it must move to fit; a
// WindowScale the screen cannot hold opens at that largest scale; the
// window keys say why nothing changed in fullscreen.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/host/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_session.h"

namespace {

// 710 rows: the demo's 320 x 240 window at scale 3 (720 rows) would reach
// past the bottom whatever frame openbox draws, at scale 2 it fits.
constexpr int kScreenWidth = 1024, kScreenHeight = 710;

bool inside_screen(const XWindowPlace& p, int screen_width = kScreenWidth, int screen_height = kScreenHeight) {
    return p.x - p.left >= 0 && p.y - p.top >= 0 && p.x + p.width + p.right <= screen_width &&
           p.y + p.height + p.bottom <= screen_height;
}

std::string where(const XWindowPlace& p) {
    return std::to_string(p.width) + "x" + std::to_string(p.height) + " at " + std::to_string(p.x) + "," +
           std::to_string(p.y) + ", frame " + std::to_string(p.left) + "/" + std::to_string(p.right) + "/" +
           std::to_string(p.top) + "/" + std::to_string(p.bottom);
}

// A screen of its own with openbox on it, for each case.
class WindowScaleProgram : public testing::Test {
protected:
    // Skips the case where the tools or the X server are missing.
    void open_screen(int width, int height) { open_screen_on(&screen, &wm, width, height); }
    // The same on a screen of the case's own, openbox with the settings of
    // its config file when given.
    void open_screen_on(XvfbSession* on, WindowManager* manager, int width, int height,
                        const std::string& wm_config = "") {
        for (const char* tool : {"xdotool", "openbox"})
            if (!tool_on_path(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        std::string why;
        // No auto-repeat: a key that xdotool presses and releases would
        // repeat while xdotool is held up between the two on a busy machine.
        if (!on->start(width, height, &why, {"-r"})) GTEST_SKIP() << why;
        ASSERT_TRUE(manager->start(on->display(), &why, wm_config)) << why;
    }
    // The X11 and D-Bus client libraries keep allocations to the end.
    std::vector<std::string> program_env(const XvfbSession* on = nullptr) const {
        return {"DISPLAY=" + (on ? on : &screen)->display(), "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
                "TESSERA_RUN_FRAMES=1000000"};
    }
    XvfbSession screen;
    WindowManager wm;
};

TEST_F(WindowScaleProgram, CtrlUpStopsAtTheLargestWindowThatFitsTheScreen) {
    open_screen(kScreenWidth, kScreenHeight);
    if (IsSkipped() || HasFatalFailure()) return;
    TempDir dir;
    // The key as the generated config.ini binds it.
    write_all(dir.file("config.ini"), "[Graphics]\nWindowScale = 1\n[KeyMap]\nWindowBigger = Ctrl+Up\n");
    ChildProcess run = start_program(dir, rom_args(dir), program_env());
    const unsigned long window = focus_program_window(dir, screen.display());
    ASSERT_NE(window, 0u) << read_all(dir.file("output.txt"));
    XWindowPlace place;
    auto placed = [&](int width, int height) {
        return wait_until([&] {
            place = x_window_place(screen.display(), window);
            return place.width == width && place.height == height && inside_screen(place);
        }, 60);
    };
    EXPECT_TRUE(placed(320, 240)) << where(place);
    screen.run({"xdotool", "key", "ctrl+Up"});
    EXPECT_TRUE(placed(640, 480)) << where(place);
    screen.run({"xdotool", "key", "ctrl+Up"});
    EXPECT_TRUE(wait_for_text(dir.file("output.txt"), "window scale: 2x is the largest that fits the screen\n", 60))
        << read_all(dir.file("output.txt"));
    EXPECT_TRUE(placed(640, 480)) << where(place);
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(120), 0) << read_all(dir.file("output.txt"));
}

// On a 1280 x 800 screen the demo's 320 x 240 window takes 3x (960 x 720)
// with its title bar; a larger WindowScale opens there, says so in one
// line, and stays in config.ini for a larger screen.
TEST_F(WindowScaleProgram, AWindowScaleTheScreenCannotHoldOpensAtTheLargestThatFits) {
    const int kWidth = 1280, kHeight = 800;
    open_screen(kWidth, kHeight);
    if (IsSkipped() || HasFatalFailure()) return;
    struct Case {
        int scale, width, height;
        const char* line;  // null: none about the window scale
    };
    const Case cases[] = {
        {2, 640, 480, nullptr},
        {4, 960, 720, "window scale: WindowScale = 4 does not fit the screen; the window opens at 3x (960 x 720)\n"},
        {10, 960, 720, "window scale: WindowScale = 10 does not fit the screen; the window opens at 3x (960 x 720)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("WindowScale = " + std::to_string(c.scale));
        ASSERT_TRUE(wm.wait_until_managing_none()) << "openbox kept the last case's window";
        TempDir dir;
        const std::string config = "[Graphics]\nWindowScale = " + std::to_string(c.scale) + "\nFullscreen = 0\n";
        write_all(dir.file("config.ini"), config);
        ChildProcess run = start_program(dir, rom_args(dir), program_env());
        const std::string log = dir.file("output.txt");
        const unsigned long window = focus_program_window(dir, screen.display());
        ASSERT_NE(window, 0u) << read_all(log);
        XWindowPlace place;
        EXPECT_TRUE(wait_until([&] {
            place = x_window_place(screen.display(), window);
            return place.width == c.width && place.height == c.height && inside_screen(place, kWidth, kHeight);
        }, 60)) << where(place) << "\n" << read_all(log);
        run.signal(SIGTERM);
        EXPECT_EQ(run.wait(120), 0) << read_all(log);
        const std::string output = read_all(log);
        const size_t at = output.find("window scale: ");
        if (c.line) {
            EXPECT_NE(output.find(c.line), std::string::npos) << output;
            EXPECT_EQ(output.find("window scale: ", at + 1), std::string::npos) << "more than one line\n" << output;
        } else {
            EXPECT_EQ(at, std::string::npos) << output;
        }
        EXPECT_EQ(read_all(dir.file("config.ini")), config);
    }
}

// A resized window keeps its place, its top-left corner, wherever the
// pointer is (here at the screen's bottom-right corner); where its frame
// would cross the edge of the usable area it moves on that side only as
// far as it must, so that the frame touches the edge. On the larger screen
// openbox keeps margins at the right and the bottom out of the usable area.
TEST_F(WindowScaleProgram, AResizedWindowKeepsItsPlaceUnlessItMustMove) {
    enum Place { kStays, kToTheEdge };
    struct Step {
        const char* keys;  // null: the player moves the window towards the bottom-right corner
        int width, height;
        Place x, y;
    };
    struct Screen {
        int width, height, right_margin, bottom_margin, scale;
        std::vector<Step> steps;
    };
    const Screen screens[] = {
        // The window opens at 2x, the largest there is room for.
        {800, 600, 0, 0, 2,
         {{"ctrl+Up", 640, 480, kStays, kStays},
          {"ctrl+Down", 320, 240, kStays, kStays},
          {nullptr, 320, 240, kStays, kStays},
          {"ctrl+Up", 640, 480, kToTheEdge, kToTheEdge},
          {"ctrl+Down", 320, 240, kStays, kStays}}},
        // 1820 x 980 usable. Opened at 1x in the middle of the screen: 3x
        // reaches past the usable bottom and is the largest.
        {1920, 1080, 100, 100, 1,
         {{"ctrl+Up", 640, 480, kStays, kStays},
          {"ctrl+Up", 960, 720, kStays, kToTheEdge},
          {"ctrl+Up", 960, 720, kStays, kStays},
          {"ctrl+Down", 640, 480, kStays, kStays},
          {"ctrl+Down", 320, 240, kStays, kStays}}},
    };
    for (const Screen& on : screens) {
        SCOPED_TRACE(std::to_string(on.width) + " x " + std::to_string(on.height));
        const int usable_width = on.width - on.right_margin, usable_height = on.height - on.bottom_margin;
        TempDir dir;
        const std::string margins = dir.file("rc.xml");
        write_all(margins, "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                           "<margins><right>" + std::to_string(on.right_margin) + "</right><bottom>" +
                               std::to_string(on.bottom_margin) + "</bottom></margins>\n</openbox_config>\n");
        XvfbSession desk;
        WindowManager manager;
        open_screen_on(&desk, &manager, on.width, on.height, margins);
        if (IsSkipped() || HasFatalFailure()) return;
        write_all(dir.file("config.ini"), "[Graphics]\nWindowScale = " + std::to_string(on.scale) +
                                              "\nFullscreen = 0\n[KeyMap]\nWindowBigger = Ctrl+Up\n"
                                              "WindowSmaller = Ctrl+Down\n");
        ChildProcess run = start_program(dir, rom_args(dir), program_env(&desk));
        const unsigned long window = focus_program_window(dir, desk.display());
        ASSERT_NE(window, 0u) << read_all(dir.file("output.txt"));
        XWindowPlace place;
        auto placed = [&](const std::function<bool(const XWindowPlace&)>& done) {
            return wait_until([&] { return done(place = x_window_place(desk.display(), window)); }, 60);
        };
        ASSERT_TRUE(placed([&](const XWindowPlace& p) {
            return p.width == 320 * on.scale && p.top > 0 && inside_screen(p, usable_width, usable_height);
        })) << where(place);
        desk.run({"xdotool", "mousemove", std::to_string(on.width - 5), std::to_string(on.height - 5)});
        for (const Step& step : on.steps) {
            SCOPED_TRACE(step.keys ? step.keys : "moved");
            const XWindowPlace before = place;
            if (step.keys) {
                desk.run({"xdotool", "key", step.keys});
            } else {
                desk.run({"xdotool", "windowmove", std::to_string(window), std::to_string(usable_width * 11 / 20),
                          std::to_string(usable_height * 11 / 20)});
            }
            auto at = [](Place rule, int was, int now, bool at_edge) { return rule == kStays ? now == was : at_edge; };
            EXPECT_TRUE(placed([&](const XWindowPlace& p) {
                if (p.width != step.width || p.height != step.height || !inside_screen(p, usable_width, usable_height))
                    return false;
                if (!step.keys) return p.x > before.x && p.y > before.y;
                return at(step.x, before.x, p.x, p.x + p.width + p.right == usable_width) &&
                       at(step.y, before.y, p.y, p.y + p.height + p.bottom == usable_height);
            })) << "from " << where(before) << " to " << where(place);
        }
        run.signal(SIGTERM);
        EXPECT_EQ(run.wait(120), 0) << read_all(dir.file("output.txt"));
    }
}

// The number of times the log says the text.
int times_said(const std::string& log, const std::string& text) {
    std::string output = read_all(log);
    int n = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) n++;
    return n;
}

// In fullscreen the window keys have no window to change and say so; back
// in a window, Shift and a double click take its frame off and put it back,
// and say which.
TEST_F(WindowScaleProgram, TheWindowKeysSayWhatTheyDidOrWhyNothingChanged) {
    const int kWidth = 1280, kHeight = 800;
    open_screen(kWidth, kHeight);
    if (IsSkipped() || HasFatalFailure()) return;
    TempDir dir;
    write_all(dir.file("config.ini"), "[Graphics]\nWindowScale = 2\nFullscreen = 1\n[KeyMap]\n"
                                      "WindowBigger = Ctrl+Up\nWindowSmaller = Ctrl+Down\nFullscreen = Alt+Return\n");
    // SDL counts two clicks as a double click when it reads them within its
    // time of each other: on a busy machine the program can be held up
    // between reading the two for longer than the 500 ms it allows.
    ChildProcess run = start_program(dir, rom_args(dir), with(program_env(), {"SDL_MOUSE_DOUBLE_CLICK_TIME=60000"}));
    const std::string log = dir.file("output.txt");
    const unsigned long window = focus_program_window(dir, screen.display());
    ASSERT_NE(window, 0u) << read_all(log);
    XWindowPlace place;
    auto placed = [&](const std::function<bool(const XWindowPlace&)>& done) {
        return wait_until([&] { return done(place = x_window_place(screen.display(), window)); }, 60);
    };
    ASSERT_TRUE(placed([&](const XWindowPlace& p) { return p.width == kWidth && p.height == kHeight; }))
        << where(place);
    // The action, then one more of the toast in the log.
    auto says = [&](const std::function<void()>& action, const std::string& toast) {
        const std::string line = "toast: " + toast + "\n";
        int before = times_said(log, line);
        action();
        return wait_until([&] { return times_said(log, line) > before; }, 60);
    };
    auto key = [&](const char* keys) { return [this, keys] { screen.run({"xdotool", "key", keys}); }; };
    // With Shift down while the clicks are read, each pair away from the one
    // before: clicks in one place soon after count on (a third, a fourth).
    int pairs = 0;
    auto shift_double_click = [&] {
        const char* at = pairs++ % 2 ? "400" : "100";
        screen.run({"xdotool", "mousemove", "--window", std::to_string(window), at, at});
        screen.run({"xdotool", "keydown", "shift"});
        screen.run({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
    };
    auto release_shift = [&] { screen.run({"xdotool", "keyup", "shift"}); };
    EXPECT_TRUE(says(key("ctrl+Up"), "No window size in fullscreen")) << read_all(log);
    EXPECT_TRUE(says(key("ctrl+Down"), "No window size in fullscreen")) << read_all(log);
    EXPECT_TRUE(says(shift_double_click, "No window border in fullscreen")) << read_all(log);
    release_shift();
    EXPECT_TRUE(placed([&](const XWindowPlace& p) { return p.width == kWidth && p.height == kHeight; }))
        << "the fullscreen window changed: " << where(place);

    ASSERT_TRUE(says(key("alt+Return"), "Window")) << read_all(log);
    ASSERT_TRUE(placed([&](const XWindowPlace& p) { return p.width == 640 && p.height == 480 && p.top > 0; }))
        << where(place);
    EXPECT_TRUE(says(shift_double_click, "Window border off")) << read_all(log);
    release_shift();
    EXPECT_TRUE(placed([&](const XWindowPlace& p) { return p.top == 0 && p.left == 0; })) << where(place);
    EXPECT_TRUE(says(shift_double_click, "Window border on")) << read_all(log);
    release_shift();
    EXPECT_TRUE(placed([&](const XWindowPlace& p) { return p.top > 0; })) << where(place);
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(120), 0) << read_all(log);
}

}  // namespace
