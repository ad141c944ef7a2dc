#include "tests/support/x_windows.h"

#include <X11/Xlib.h>

XMapCounter::XMapCounter(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (!x_) return;
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, False);
}

XMapCounter::~XMapCounter() {
    if (x_) XCloseDisplay(x_);
}

int XMapCounter::mapped() {
    if (!x_) return -1;
    XSync(x_, False);
    while (XPending(x_)) {
        XEvent e;
        XNextEvent(x_, &e);
        mapped_ += e.type == MapNotify;
    }
    return mapped_;
}
