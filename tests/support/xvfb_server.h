// A private X server for one test: Xvfb on a display number it picks
// itself (-displayfd), so parallel runs never share one; tools run on it
// with an argument vector, and the screen can be read back.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/picture_compare.h"

bool tool_on_path(const char* tool);

class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer();
    // Starts the server with one screen of the size; false with the reason.
    bool start(int width, int height, std::string* why);
    const std::string& display() const { return display_; }
    // Runs a program with DISPLAY set to this server; its exit code, or
    // 128 + the signal that ended it.
    int run(const std::vector<std::string>& args) const;
    // The whole screen.
    bool screenshot(RgbPicture* out) const;

private:
    std::string display_;
    pid_t server_ = -1;
};
