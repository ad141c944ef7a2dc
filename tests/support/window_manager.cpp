#include "tests/support/window_manager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/wait_until.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Whether a window manager has put its check window on the root window.
bool announced(Display* x) {
    Atom type;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool ready = XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                                    False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                 count == 1;
    if (data) XFree(data);
    return ready;
}

}  // namespace

WindowManager::~WindowManager() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

bool WindowManager::start(const std::string& display, std::string* why) {
    pid_ = fork();
    if (pid_ < 0) {
        *why = "cannot fork for openbox";
        return false;
    }
    if (pid_ == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("openbox", "openbox", (char*)nullptr);
        _exit(127);
    }
    Display* x = XOpenDisplay(display.c_str());
    if (!x) {
        *why = "cannot open the display " + display;
        return false;
    }
    bool ready = wait_until([&] { return announced(x); }, 30);
    XCloseDisplay(x);
    if (!ready) *why = "openbox did not announce itself within 30 s";
    return ready;
}
