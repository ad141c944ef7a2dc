// A test with an OpenGL window under Xvfb and the OpenGL backend initialised
// on it, made once for the process and shared by every case; the test is
// skipped, saying why, when Xvfb is missing or no OpenGL 3.3 core context
// can be made, and fails, saying so, when the backend does not start on one.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/xvfb_display.h"

struct SDL_Window;

class GlWindowTest : public ::testing::Test {
public:
    static constexpr int kWindowW = 512;
    static constexpr int kWindowH = 448;
    static constexpr const char* kWindowName = "tessera gl test";

protected:
    void SetUp() override;
    void TearDown() override;
    std::string display;  // the window's X server
    SDL_Window* window = nullptr;

private:
    SDL_Window* saved_window = nullptr;
};

// The pixels of a rectangle of the window's back buffer (GL coordinates:
// y from the bottom) as 0x00RRGGBB, rows top to bottom.
std::vector<uint32_t> gl_read_window(int x, int y, int w, int h);

// Hands a frame (0x00RRGGBB rows of w pixels) to the backend and presents it.
void gl_present_pixels(const uint32_t* pixels, int w, int h);
