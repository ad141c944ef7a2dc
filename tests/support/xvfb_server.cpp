/*
 * Runs Xvfb as a child process and works on it as a client. start must succeed before run and
 * screenshot, which both reach the server through display_. The display number comes back over a
 * pipe whose write end the server inherits, and the destructor ends the server and reaps it.
 */
#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool tool_on_path(const char* tool) {
    const char* env = getenv("PATH");
    std::string path = env ? env : "/usr/bin";
    size_t from = 0;
    while (from <= path.size()) {
        // With PATH "/usr/bin:/bin" the first colon is at 8, giving "/usr/bin"; the next search
        // starts at 9, finds no colon, takes "/bin" and ends the loop.
        size_t to = path.find(':', from);
        std::string dir = path.substr(from, to == std::string::npos ? std::string::npos : to - from);
        if (access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return false;
}

XvfbServer::~XvfbServer() {
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
}

bool XvfbServer::start(int width, int height, std::string* why) {
    if (!tool_on_path("Xvfb")) {
        *why = "Xvfb is not installed";
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        *why = "pipe failed";
        return false;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server_ = fork();
    if (server_ == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // The write end stays open across exec, and the server is told its number as text.
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               (char*)nullptr);
        // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and ending closes the pipe.
        _exit(127);
    }
    // The parent must drop its own write end, or the read below would never see the end of the
    // pipe when the server dies without writing.
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // A failed fork also ends here with an empty number. A child that did start stays in server_,
    // so the destructor still reaps it.
    if (server_ < 0 || number.empty()) {
        *why = "Xvfb did not start";
        return false;
    }
    display_ = ":" + number;
    return true;
}

int XvfbServer::run(const std::vector<std::string>& args) const {
    pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so the test's own DISPLAY stays as it was.
        setenv("DISPLAY", display_.c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    // An exit code of 3 is returned as 3, an end by signal 9 as 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool XvfbServer::screenshot(RgbPicture* out) const {
    Display* x = XOpenDisplay(display_.c_str());
    if (!x) return false;
    Window root = DefaultRootWindow(x);
    XWindowAttributes attributes;
    XGetWindowAttributes(x, root, &attributes);
    XImage* image = XGetImage(x, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    bool ok = image != nullptr;
    if (ok) {
        out->width = attributes.width;
        out->height = attributes.height;
        out->rgb.resize((size_t)out->width * out->height * 3);
        for (int y = 0; y < out->height; y++)
            for (int xx = 0; xx < out->width; xx++) {
                unsigned long p = XGetPixel(image, xx, y);
                // Three bytes a pixel, row after row: at width 800, pixel (2, 1) starts at byte
                // 2406. A value of 0x123456 is stored as 0x12, 0x34, 0x56.
                uint8_t* d = &out->rgb[((size_t)y * out->width + xx) * 3];
                d[0] = (uint8_t)(p >> 16);
                d[1] = (uint8_t)(p >> 8);
                d[2] = (uint8_t)p;
            }
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return ok;
}
