#include "tests/support/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

bool tool_on_path(const char* tool) {
    const char* env = getenv("PATH");
    std::string path = env ? env : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= path.size()) {
        size_t to = path.find(':', from);
        std::string dir = path.substr(from, to == std::string::npos ? std::string::npos : to - from);
        if (access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return false;
}

// Reads the display number Xvfb writes (digits and a line feed).
static bool read_display_number(int fd, std::string* number) {
    for (int waited = 0; waited < 600;) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, 100);
        if (ready == 0) {
            waited++;
            continue;
        }
        char c;
        if (ready < 0 || read(fd, &c, 1) != 1) return false;
        if (c == '\n') return !number->empty();
        if (c < '0' || c > '9') return false;
        *number += c;
    }
    return false;
}

bool xvfb_start(XvfbServer* server, const char* screen, std::string* why, const std::vector<std::string>& options) {
    if (!tool_on_path("Xvfb")) {
        *why = "Xvfb is not installed";
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *why = "no pipe";
        return false;
    }
    // No reset when the last client leaves: a test's next client (the next
    // dialog, xdotool) could otherwise find the display gone for the moment
    // the reset takes on a busy machine.
    ChildSpec spec;
    spec.args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    spec.args.insert(spec.args.end(), options.begin(), options.end());
    spec.out = "/dev/null";
    spec.err_to_out = true;
    spec.keep = {fds[1]};
    // SIGTERM lets the server remove its lock and socket files.
    spec.death_signal = SIGTERM;
    bool started = server->process.start(spec, why);
    close(fds[1]);
    const char* before = getenv("DISPLAY");
    server->had_display = before != nullptr;
    server->display_before = before ? before : "";
    std::string number;
    bool ok = started && read_display_number(fds[0], &number);
    close(fds[0]);
    if (!ok) {
        xvfb_stop(server);
        if (started) *why = "Xvfb did not report a display";
        return false;
    }
    server->display = ":" + number;
    return true;
}

void xvfb_stop(XvfbServer* server) {
    server->process.stop(SIGTERM, 10);
    const char* now = getenv("DISPLAY");
    if (now && !server->display.empty() && server->display == now) {
        if (server->had_display) setenv("DISPLAY", server->display_before.c_str(), 1);
        else unsetenv("DISPLAY");
    }
    server->display.clear();
}
