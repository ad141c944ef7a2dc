/*
 * Puts a session's server, tool runs and screenshots on top of xvfb_start, ChildProcess and
 * x_image_pixels. start comes first, since run and screenshot take the display name it leaves in
 * server_.
 */
#include "tests/support/xvfb_session.h"

#include "tests/support/x_windows.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool XvfbSession::start(int width, int height, std::string* why, const std::vector<std::string>& options) {
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    return xvfb_start(&server_, screen.c_str(), why, options);
}

int XvfbSession::run(const std::vector<std::string>& args, const char* output_path) const {
    ChildSpec spec;
    spec.args = args;
    // DISPLAY is given to the child alone; the test process keeps its own.
    spec.env = {"DISPLAY=" + server_.display};
    spec.out = output_path ? output_path : "/dev/null";
    spec.err_to_out = true;
    ChildProcess tool;
    // 127 is also what a shell returns for a command it cannot find, so a tool's own exit code 127
    // looks the same.
    if (!tool.start(spec)) return 127;
    return tool.wait();
}

bool XvfbSession::screenshot(RgbPicture* out) const {
    Display* x = XOpenDisplay(server_.display.c_str());
    if (!x) return false;
    Window root = DefaultRootWindow(x);
    XWindowAttributes attributes;
    XGetWindowAttributes(x, root, &attributes);
    XImage* image = XGetImage(x, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    bool ok = image != nullptr;
    if (ok) {
        std::vector<uint32_t> pixels;
        x_image_pixels(image, &pixels);
        // The pixels are already copied out, so the image can go before they are split into bytes.
        XDestroyImage(image);
        out->width = attributes.width;
        out->height = attributes.height;
        out->rgb.resize(pixels.size() * 3);
        for (size_t i = 0; i < pixels.size(); i++) {
            out->rgb[i * 3] = (uint8_t)(pixels[i] >> 16);
            out->rgb[i * 3 + 1] = (uint8_t)(pixels[i] >> 8);
            out->rgb[i * 3 + 2] = (uint8_t)pixels[i];
        }
    }
    XCloseDisplay(x);
    return ok;
}
