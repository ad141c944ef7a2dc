#include "tests/support/window_manager.h"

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

bool WindowManager::start(const std::string& display, std::string* why, const std::string& config_file) {
    ChildSpec spec;
    spec.args = {"openbox"};
    if (!config_file.empty()) spec.args.insert(spec.args.end(), {"--config-file", config_file});
    spec.env = {"DISPLAY=" + display};
    spec.out = "/dev/null";
    spec.err_to_out = true;
    if (!openbox_.start(spec, why)) return false;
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
