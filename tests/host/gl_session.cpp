#include "tests/host/gl_session.h"

#include <SDL.h>
#include <stdlib.h>

#include <cstring>

#include "host/gl_api.h"
#include "host/host_state.h"
#include "host/video_gl.h"

// SDL's X11 video start-up leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus\n"; }

void GlWindowTest::SetUp() {
    std::string why;
    if (!xvfb_start(&server, "800x600x24", &why)) GTEST_SKIP() << why;
    setenv("DISPLAY", server.display.c_str(), 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "SDL video cannot start: " << SDL_GetError();
    VideoBackendOps ops{};
    gl_set_context_attributes(&ops);
    window = SDL_CreateWindow(kWindowName, 0, 0, kWindowW, kWindowH, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window) GTEST_SKIP() << "no OpenGL window: " << SDL_GetError();
    SDL_GLContext probe = SDL_GL_CreateContext(window);
    if (!probe) GTEST_SKIP() << "no OpenGL 3.3 core context can be made here: " << SDL_GetError();
    SDL_GL_DeleteContext(probe);
    SDL_PumpEvents();
    g_window = window;
    gl_set_vsync_preference(0);
    ASSERT_TRUE(gl_init(window));
}

// The window, SDL and the driver stay until the process ends, as in the
// program: unloading the driver would hide whose allocations are kept.
void GlWindowTest::TearDown() { xvfb_stop(&server); }

std::vector<uint32_t> gl_read_window(int x, int y, int w, int h) {
    std::vector<uint8_t> bgra((size_t)w * h * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    std::vector<uint32_t> out((size_t)w * h);
    for (int row = 0; row < h; row++)
        for (int col = 0; col < w; col++) {
            const uint8_t* p = &bgra[((size_t)(h - 1 - row) * w + col) * 4];
            out[(size_t)row * w + col] = p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
        }
    return out;
}

void gl_present_pixels(const uint32_t* pixels, int w, int h) {
    void* out = nullptr;
    int32_t pitch = 0;
    gl_begin_frame(w, h, &out, &pitch);
    ASSERT_NE(out, nullptr);
    for (int y = 0; y < h; y++) memcpy(static_cast<uint8_t*>(out) + (size_t)y * pitch, pixels + (size_t)y * w, (size_t)w * 4);
    gl_end_frame();
}
