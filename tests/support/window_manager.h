// openbox on a test's X server, for the cases where what a window manager
// does matters: window frames, the work area, moving the focus.
#pragma once
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

class WindowManager {
public:
    WindowManager() = default;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    // Starts openbox on the display, with its settings from the config
    // file given (rc.xml; the installed one without), and waits (60 s at
    // most) until it manages windows; false with the reason.
    bool start(const std::string& display, std::string* why, const std::string& config_file = "");
    // Waits (60 s at most) until openbox manages no window. A program
    // started on the display next takes the window ids of one that ended
    // there again, and openbox, behind on a busy machine, would give the
    // new window the ended one's place and size.
    bool wait_until_managing_none();

private:
    TempDir marks_;  // where openbox says it has started (removed once openbox has ended)
    ChildProcess openbox_;
    std::string display_;
};
