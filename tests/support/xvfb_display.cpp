#include "tests/support/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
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
    if (pipe(fds) != 0) {
        *why = "no pipe";
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        // No reset when the last client leaves: a test's next client (the
        // next dialog, xdotool) could otherwise find the display gone for
        // the moment the reset takes on a busy machine.
        std::vector<const char*> argv = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen,
                                         "-nolisten", "tcp", "-noreset"};
        for (const std::string& o : options) argv.push_back(o.c_str());
        argv.push_back(nullptr);
        execvp("Xvfb", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(fds[1]);
    const char* before = getenv("DISPLAY");
    server->had_display = before != nullptr;
    server->display_before = before ? before : "";
    std::string number;
    bool ok = pid > 0 && read_display_number(fds[0], &number);
    close(fds[0]);
    server->pid = pid;
    if (!ok) {
        xvfb_stop(server);
        *why = "Xvfb did not report a display";
        return false;
    }
    server->display = ":" + number;
    return true;
}

void xvfb_stop(XvfbServer* server) {
    if (server->pid > 0) {
        kill(server->pid, SIGTERM);
        waitpid(server->pid, nullptr, 0);
    }
    const char* now = getenv("DISPLAY");
    if (now && !server->display.empty() && server->display == now) {
        if (server->had_display) setenv("DISPLAY", server->display_before.c_str(), 1);
        else unsetenv("DISPLAY");
    }
    server->pid = -1;
    server->display.clear();
}
