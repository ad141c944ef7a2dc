// openbox on a test's X server, for the cases where what a window manager
// does matters: window frames, the work area, moving the focus.
#pragma once
#include <string>

#include "tests/support/child_process.h"

class WindowManager {
public:
    WindowManager() = default;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    // Starts openbox on the display and waits (30 s at most) until it has
    // announced itself on the root window; false with the reason.
    bool start(const std::string& display, std::string* why);

private:
    ChildProcess openbox_;
};
