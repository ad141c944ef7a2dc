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
    // Starts openbox on the display, with its settings from the config
    // file given (rc.xml; the installed one without), and waits (30 s at
    // most) until it has announced itself on the root window; false with
    // the reason.
    bool start(const std::string& display, std::string* why, const std::string& config_file = "");

private:
    ChildProcess openbox_;
};
