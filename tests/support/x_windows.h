// The windows on a test's X server, found by their exact name
// (_NET_WM_NAME, else WM_NAME), for tests that drive programs through them.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;
struct _XImage;

// A window as found: its X id (0 for none) and the process that made it
// (_NET_WM_PID, 0 when it does not say), which tells apart two windows of
// one name, or of one id handed out again.
struct XShownWindow {
    unsigned long id = 0;
    pid_t pid = 0;
};

// A viewable window of that name, of a process other than other_than when given.
XShownWindow x_shown_window(const std::string& display, const std::string& name, pid_t other_than = 0);
// Whether that very window is still viewable.
bool x_window_shown(const std::string& display, const XShownWindow& window);
// Waits up to limit_seconds for a viewable window of that name, or with
// shown false for none to be left.
bool x_wait_window(const std::string& display, const std::string& name, bool shown = true, int limit_seconds = 60);
// Waits up to limit_seconds for a viewable window of that name (of a
// process other than other_than when given) and gives it the input focus,
// until the server says it has it: a window found can go before it takes
// the focus, and another is looked for then. None when none took it.
XShownWindow x_focus_window(const std::string& display, const std::string& name, pid_t other_than = 0,
                            int limit_seconds = 60);
// Gives that very window the focus; whether the server says it has it.
bool x_focus(const std::string& display, const XShownWindow& window);

// The image's pixels as 0xRRGGBB, row after row. The server's usual 32-bit
// true-colour images are read in place: a pixel at a time through Xlib, a
// whole-screen look took most of the time of the tests that poll the screen.
void x_image_pixels(_XImage* image, std::vector<uint32_t>* out);

// Where a window lies on the screen: its inside in root coordinates, and
// the frame a window manager drew around it (_NET_FRAME_EXTENTS, 0 without
// one). A width of 0 when the window cannot be read.
struct XWindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
    int left = 0, right = 0, top = 0, bottom = 0;
};
XWindowPlace x_window_place(const std::string& display, unsigned long id);

// Counts the windows mapped straight on the root window (without a window
// manager, every top-level window) from its making on: a window that is
// made again counts again.
class XMapCounter {
public:
    explicit XMapCounter(const std::string& display);
    ~XMapCounter();
    XMapCounter(const XMapCounter&) = delete;
    XMapCounter& operator=(const XMapCounter&) = delete;
    // The windows mapped so far, -1 without a connection.
    int mapped();

private:
    _XDisplay* x_;
    int mapped_ = 0;
};
