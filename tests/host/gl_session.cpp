#include "tests/host/gl_session.h"

#include <SDL.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "host/gl_api.h"
#include "host/host_state.h"
#include "host/video_gl.h"

// SDL's X11 video start-up leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus\n"; }

namespace {

// One X server, SDL's video on it and one window with the backend for the
// whole process, as in the program. SDL keeps its X connection once its
// video has started, so a server per case would leave it talking to one
// that is gone; and unloading the driver at a case's end would hide whose
// allocations are kept.
struct GlDisplay {
    XvfbServer server;
    SDL_Window* window = nullptr;
    std::string why;  // why there is no window, when there is none
    bool broken = false;  // OpenGL can be had here, but the backend did not start on it
    ~GlDisplay() { xvfb_stop(&server); }
};

GlDisplay& gl_display() {
    static GlDisplay d;
    static bool tried = false;
    if (tried) return d;
    tried = true;
    if (!xvfb_start(&d.server, "800x600x24", &d.why)) return d;
    // SDL reads DISPLAY when its video starts, and only then.
    const char* before = getenv("DISPLAY");
    std::string saved = before ? before : "";
    setenv("DISPLAY", d.server.display.c_str(), 1);
    bool video = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (before) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
    if (!video) {
        d.why = std::string("SDL video cannot start: ") + SDL_GetError();
        return d;
    }
    VideoBackendOps ops{};
    gl_set_context_attributes(&ops);
    SDL_Window* window = SDL_CreateWindow(GlWindowTest::kWindowName, 0, 0, GlWindowTest::kWindowW,
                                          GlWindowTest::kWindowH, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window) {
        d.why = std::string("no OpenGL window: ") + SDL_GetError();
        return d;
    }
    SDL_GLContext probe = SDL_GL_CreateContext(window);
    if (!probe) {
        d.why = std::string("no OpenGL 3.3 core context can be made here: ") + SDL_GetError();
        return d;
    }
    SDL_GL_DeleteContext(probe);
    SDL_PumpEvents();
    gl_set_vsync_preference(0);
    if (!gl_init(window)) {
        d.why = "the OpenGL backend did not start on a window with an OpenGL 3.3 core context";
        d.broken = true;
        return d;
    }
    d.window = window;
    return d;
}

}  // namespace

void GlWindowTest::SetUp() {
    saved_window = g_window;
    GlDisplay& d = gl_display();
    // Only where OpenGL cannot be had is a case skipped: a backend that
    // fails on a working context fails every case, saying so.
    if (d.broken) GTEST_FAIL() << d.why;
    if (!d.window) GTEST_SKIP() << d.why;
    window = d.window;
    display = d.server.display;
    g_window = window;
    // The case's settings (the fixtures reset them) decide the preset: an
    // earlier case's is dropped.
    gl_reload_shader();
}

void GlWindowTest::TearDown() { g_window = saved_window; }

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
