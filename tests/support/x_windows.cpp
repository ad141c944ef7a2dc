/*
 * Searches an X server's window tree by name, gives windows the focus, and reads their place and
 * pixels. The free functions that take a display open a Connection for the call, so only the ids
 * in an XShownWindow carry over from one call to the next. A search tests the name, then whether
 * the window is viewable, then its process. XMapCounter keeps one connection open for its life,
 * because the events it counts are queued there.
 */
#include "tests/support/x_windows.h"

#include <cstring>

#include "tests/support/wait_until.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Windows go away while they are looked at; the errors that follow say only that.
int ignore_error(Display*, XErrorEvent*) { return 0; }

// A connection with errors ignored for its life, the handler before put back after.
class Connection {
public:
    // Xlib's handler is one for the whole process, and its default one ends the program on an
    // error such as BadWindow. x_ is null when the display cannot be opened, so get() must be
    // tested before use.
    explicit Connection(const std::string& display)
        : x_(XOpenDisplay(display.c_str())), old_(XSetErrorHandler(ignore_error)) {}
    ~Connection() {
        // Closing comes first: it syncs with the server, and errors still on their way then meet
        // ignore_error rather than the old handler.
        if (x_) XCloseDisplay(x_);
        XSetErrorHandler(old_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return x_; }

private:
    Display* x_;
    XErrorHandler old_;
};

std::string utf8_name(Display* x, Window w) {
    Atom type;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    // The length is in 32-bit units, so at most 4096 bytes of the name are read. A missing
    // property also returns Success, with format 0, and leaves the name empty.
    if (XGetWindowProperty(x, w, XInternAtom(x, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(x, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data && format == 8)
        name.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return name;
}

bool named(Display* x, Window w, const std::string& name) {
    std::string own = utf8_name(x, w);
    // WM_NAME is asked for only when the UTF-8 name is missing or empty; a UTF-8 name that differs
    // settles it.
    if (!own.empty()) return own == name;
    char* plain = nullptr;
    bool same = XFetchName(x, w, &plain) && plain && name == plain;
    if (plain) XFree(plain);
    return same;
}

pid_t window_pid(Display* x, Window w) {
    Atom type;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(x, w, XInternAtom(x, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        pid = (pid_t)*reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return pid;
}

bool viewable(Display* x, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable;
}

// Depth first below at: a window manager puts the named window inside its frame.
XShownWindow find_below(Display* x, Window at, const std::string& name, pid_t other_than) {
    if (named(x, at, name) && viewable(x, at)) {
        XShownWindow found{at, window_pid(x, at)};
        // A window of the excluded process does not end the search: it goes on through its
        // children and then its siblings.
        if (!other_than || found.pid != other_than) return found;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, at, &root, &parent, &children, &count)) return {};
    XShownWindow found;
    for (unsigned i = 0; i < count && !found.id; i++) found = find_below(x, children[i], name, other_than);
    if (children) XFree(children);
    return found;
}

XShownWindow find(Display* x, const std::string& name, pid_t other_than) {
    return x ? find_below(x, DefaultRootWindow(x), name, other_than) : XShownWindow{};
}

// Whether the focus is the window or inside it.
bool has_focus(Display* x, Window w) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    Window root_window = DefaultRootWindow(x);
    // The focus may be None (0) or PointerRoot (1), which are no windows to climb from. Otherwise
    // the walk goes from parent to parent: with the focus on a text field inside w, it reaches w
    // and says true; with it on the frame around w, it ends at the root and says false.
    while (focus && focus != PointerRoot && focus != root_window) {
        if (focus == w) return true;
        Window root, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x, focus, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        focus = parent;
    }
    return false;
}

bool focus(Display* x, Window w) {
    // The server refuses a window that is not viewable, and that error is dropped, so success is
    // read back through has_focus.
    XSetInputFocus(x, w, RevertToParent, CurrentTime);
    XSync(x, False);
    return has_focus(x, w);
}

}  // namespace

XShownWindow x_shown_window(const std::string& display, const std::string& name, pid_t other_than) {
    Connection x(display);
    return find(x.get(), name, other_than);
}

bool x_window_shown(const std::string& display, const XShownWindow& window) {
    Connection x(display);
    // A window that does not state its process has pid 0 both times, so then the id and being
    // viewable decide alone.
    return x.get() && window.id && viewable(x.get(), window.id) && window_pid(x.get(), window.id) == window.pid;
}

bool x_wait_window(const std::string& display, const std::string& name, bool shown, int limit_seconds) {
    return wait_until([&] { return (x_shown_window(display, name).id != 0) == shown; }, limit_seconds);
}

XShownWindow x_focus_window(const std::string& display, const std::string& name, pid_t other_than,
                            int limit_seconds) {
    Connection x(display);
    XShownWindow focused;
    wait_until([&] {
        XShownWindow w = find(x.get(), name, other_than);
        // The window is looked up afresh on each try, and focused is set only once the focus has
        // been confirmed, so a timeout returns id 0.
        if (w.id && focus(x.get(), w.id)) focused = w;
        return focused.id != 0;
    }, limit_seconds);
    return focused;
}

bool x_focus(const std::string& display, const XShownWindow& window) {
    Connection x(display);
    return x.get() && window.id && viewable(x.get(), window.id) && window_pid(x.get(), window.id) == window.pid &&
           focus(x.get(), window.id);
}

void x_image_pixels(XImage* image, std::vector<uint32_t>* out) {
    const int w = image->width, h = image->height;
    out->resize((size_t)w * h);
    // Only this layout holds each pixel as 0xRRGGBB in four bytes, lowest first, which a
    // little-endian machine can copy as it is.
    const bool in_place = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                          image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    for (int y = 0; y < h; y++) {
        uint32_t* row = out->data() + (size_t)y * w;
        if (in_place) {
            // Rows are copied one by one, as bytes_per_line may be more than w * 4. The fourth
            // byte of a pixel carries no colour and is masked off after.
            memcpy(row, image->data + (size_t)y * image->bytes_per_line, (size_t)w * 4);
            for (int x = 0; x < w; x++) row[x] &= 0xFFFFFF;
        } else {
            for (int x = 0; x < w; x++) row[x] = XGetPixel(image, x, y) & 0xFFFFFF;
        }
    }
}

XWindowPlace x_window_place(const std::string& display, unsigned long id) {
    Connection x(display);
    XWindowPlace place;
    XWindowAttributes a;
    Window child = 0;
    if (!x.get() || !id || !XGetWindowAttributes(x.get(), id, &a) ||
        !XTranslateCoordinates(x.get(), id, DefaultRootWindow(x.get()), 0, 0, &place.x, &place.y, &child))
        return XWindowPlace{};
    place.width = a.width;
    place.height = a.height;
    Atom type;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.get(), id, XInternAtom(x.get(), "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 4) {
        // The property's order is left, right, top, bottom: 1, 2, 20, 4 gives top 20 and bottom 4.
        // Items are longs here as well.
        const unsigned long* extents = reinterpret_cast<unsigned long*>(data);
        place.left = (int)extents[0], place.right = (int)extents[1];
        place.top = (int)extents[2], place.bottom = (int)extents[3];
    }
    if (data) XFree(data);
    return place;
}

XMapCounter::XMapCounter(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (!x_) return;
    // On the root this mask reports changes to its direct children only. The sync after it makes
    // sure the server has the request before the constructor returns, so that a program started
    // next is counted.
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, False);
}

XMapCounter::~XMapCounter() {
    if (x_) XCloseDisplay(x_);
}

int XMapCounter::mapped() {
    if (!x_) return -1;
    // The sync brings in every event the server has sent so far; the loop then empties the queue
    // and counts the map events among them. The total is kept between calls.
    XSync(x_, False);
    while (XPending(x_)) {
        XEvent e;
        XNextEvent(x_, &e);
        mapped_ += e.type == MapNotify;
    }
    return mapped_;
}
