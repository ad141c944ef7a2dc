// Ctrl+Up on the real program under Xvfb with openbox: the window grows a
// scale a press up to the largest whose frame fits the screen's usable
// area, and says so when a press finds no room for more.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/host/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_session.h"

namespace {

// 710 rows: the demo's 320 x 240 window at scale 3 (720 rows) would reach
// past the bottom whatever frame openbox draws, at scale 2 it fits.
constexpr int kScreenWidth = 1024, kScreenHeight = 710;

bool inside_screen(const XWindowPlace& p) {
    return p.x - p.left >= 0 && p.y - p.top >= 0 && p.x + p.width + p.right <= kScreenWidth &&
           p.y + p.height + p.bottom <= kScreenHeight;
}

TEST(WindowScaleProgram, CtrlUpStopsAtTheLargestWindowThatFitsTheScreen) {
    for (const char* tool : {"xdotool", "openbox"})
        if (!tool_on_path(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    XvfbSession screen;
    std::string why;
    if (!screen.start(kScreenWidth, kScreenHeight, &why)) GTEST_SKIP() << why;
    WindowManager wm;
    ASSERT_TRUE(wm.start(screen.display(), &why)) << why;
    TempDir dir;
    // The key as the generated config.ini binds it.
    write_all(dir.file("config.ini"), "[Graphics]\nWindowScale = 1\n[KeyMap]\nWindowBigger = Ctrl+Up\n");
    // The X11 and D-Bus client libraries keep allocations to the end.
    pid_t pid = start_program(dir, rom_args(dir),
                              {"DISPLAY=" + screen.display(), "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
                               "TESSERA_RUN_FRAMES=1000000"});
    const unsigned long window = focus_program_window(dir, screen.display());
    ASSERT_NE(window, 0u) << read_all(dir.file("output.txt"));
    XWindowPlace place;
    auto placed = [&](int width, int height) {
        return wait_until([&] {
            place = x_window_place(screen.display(), window);
            return place.width == width && place.height == height && inside_screen(place);
        }, 60);
    };
    auto where = [&] {
        return std::to_string(place.width) + "x" + std::to_string(place.height) + " at " + std::to_string(place.x) +
               "," + std::to_string(place.y) + ", frame " + std::to_string(place.left) + "/" +
               std::to_string(place.right) + "/" + std::to_string(place.top) + "/" + std::to_string(place.bottom);
    };
    EXPECT_TRUE(placed(320, 240)) << where();
    screen.run({"xdotool", "key", "ctrl+Up"});
    EXPECT_TRUE(placed(640, 480)) << where();
    screen.run({"xdotool", "key", "ctrl+Up"});
    EXPECT_TRUE(wait_for_text(dir.file("output.txt"), "window scale: 2x is the largest that fits the screen\n", 60))
        << read_all(dir.file("output.txt"));
    EXPECT_TRUE(placed(640, 480)) << where();
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_program(pid, 120), 0) << read_all(dir.file("output.txt"));
}

}  // namespace
