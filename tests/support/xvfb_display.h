// An X server of a test's own: Xvfb picks a free display number itself
// (-displayfd), so test runs side by side never share or collide on one.
#pragma once
#include <string>
#include <vector>

#include "tests/support/child_process.h"

// Ended with the test process, or when it goes out of scope; xvfb_stop ends
// it sooner and puts DISPLAY back.
struct XvfbServer {
    ChildProcess process;
    std::string display;  // ":N" once started
    // DISPLAY as the server found it, put back by xvfb_stop when a test
    // left it naming this server.
    bool had_display = false;
    std::string display_before;
};

// True when an executable of that name is on PATH.
bool tool_on_path(const char* tool);

// Starts Xvfb with one screen of the given geometry ("800x600x24") and the
// options given (e.g. {"-extension", "GLX"} for a server without OpenGL),
// and waits up to 60 s (a busy machine) for its display number. False with
// the reason otherwise.
bool xvfb_start(XvfbServer* server, const char* screen, std::string* why,
                const std::vector<std::string>& options = {});
// Ends the server; a DISPLAY still naming it is put back as it was when the
// server started, so that no later test or child reaches a server that is gone.
void xvfb_stop(XvfbServer* server);
