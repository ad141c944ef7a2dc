#include "tests/support/xvfb_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/x_windows.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool XvfbSession::start(int width, int height, std::string* why, const std::vector<std::string>& options) {
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    return xvfb_start(&server_, screen.c_str(), why, options);
}

int XvfbSession::run(const std::vector<std::string>& args, const char* output_path) const {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", server_.display.c_str(), 1);
        int out = output_path ? open(output_path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : open("/dev/null", O_WRONLY);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
