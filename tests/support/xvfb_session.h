// A private X server for one test, owned for the test's lifetime: tools run
// on it with an argument vector, and the screen can be read back.
#pragma once
#include <string>
#include <vector>

#include "tests/support/picture_compare.h"
#include "tests/support/xvfb_display.h"

class XvfbSession {
public:
    XvfbSession() = default;
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;
    ~XvfbSession() { xvfb_stop(&server_); }
    // Starts the server with one screen of the size and Xvfb's options
    // given; false with the reason.
    bool start(int width, int height, std::string* why, const std::vector<std::string>& options = {});
    const std::string& display() const { return server_.display; }
    // Runs a program with DISPLAY set to this server; its exit code, or
    // 128 + the signal that ended it. Its output goes to output_path when
    // given, else nowhere.
    int run(const std::vector<std::string>& args, const char* output_path = nullptr) const;
    // The whole screen.
    bool screenshot(RgbPicture* out) const;

private:
    XvfbServer server_;
};
