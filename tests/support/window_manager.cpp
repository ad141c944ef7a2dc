#include "tests/support/window_manager.h"

#include "runtime/common/os.h"
#include "tests/support/wait_until.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// How many windows the window manager lists as managed (_NET_CLIENT_LIST).
unsigned long managed_windows(Display* x) {
    Atom type;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_CLIENT_LIST", False), 0, 1024, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) != Success)
        count = 0;
    if (data) XFree(data);
    return count;
}

}  // namespace

bool WindowManager::start(const std::string& display, std::string* why, const std::string& config_file) {
    // openbox takes the screen, and says so on the root window, before it
    // has read its settings and theme: a window mapped in that time is never
    // managed, and its program waits for it to be shown for good (on a busy
    // machine that time is long enough for a program started next). Its
    // startup command runs once it handles windows.
    const std::string ready = marks_.file("ready");
    ChildSpec spec;
    spec.args = {"openbox", "--startup", "touch '" + ready + "'"};
    if (!config_file.empty()) spec.args.insert(spec.args.end(), {"--config-file", config_file});
    spec.env = {"DISPLAY=" + display};
    spec.out = "/dev/null";
    spec.err_to_out = true;
    if (!openbox_.start(spec, why)) return false;
    display_ = display;
    if (wait_until([&] { return os_file_exists(ready.c_str()); }, 60)) return true;
    *why = "openbox did not begin to manage windows within 60 s";
    return false;
}

bool WindowManager::wait_until_managing_none() {
    Display* x = XOpenDisplay(display_.c_str());
    if (!x) return false;
    bool none = wait_until([&] { return managed_windows(x) == 0; }, 60);
    XCloseDisplay(x);
    return none;
}
