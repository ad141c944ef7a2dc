// A test with an Xvfb display of its own and an Xlib connection to it, for
// running the program in a real window. Include it last: Xlib defines
// macros (None, Bool) that other headers use as names.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/x_windows.h"
#include "tests/support/xvfb_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

class XvfbDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tool_on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        std::string why;
        if (!xvfb_start(&server, "800x600x24", &why)) GTEST_SKIP() << why;
        display = server.display;
        for (int i = 0; i < 100 && !x; i++) {
            x = XOpenDisplay(display.c_str());
            if (!x) usleep(50000);
        }
        if (!x) GTEST_SKIP() << "cannot open the Xvfb display";
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        xvfb_stop(&server);
    }
    std::vector<std::string> env(const std::vector<std::string>& more) {
        // The X11 and D-Bus client libraries keep allocations to the end.
        std::vector<std::string> e = {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
        e.insert(e.end(), more.begin(), more.end());
        return e;
    }
    XvfbServer server;
    std::string display;
    Display* x = nullptr;
};

// The window's pixels as 0x00RRGGBB, rows top to bottom; empty when the
// window cannot be read.
std::vector<uint32_t> x_window_pixels(Display* x, Window window, int* w, int* h);
