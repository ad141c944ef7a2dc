// The SDL output's window is made for the render driver that will draw in
// it: SDL's OpenGL render drivers destroy a window made without their
// context and make another of the same name, and whoever found the first
// one (a window manager, a tool driving the window) is left holding none.
#include <SDL.h>

#include "host/host_config.h"
#include "host/video.h"

namespace {

// The context each of SDL 2's OpenGL render drivers asks the window for.
struct GlRenderDriver {
    const char* name;
    int profile, major, minor;
};
constexpr GlRenderDriver kGlRenderDrivers[] = {
    {"opengl", 0, 2, 1},
    {"opengles2", SDL_GL_CONTEXT_PROFILE_ES, 2, 0},
    {"opengles", SDL_GL_CONTEXT_PROFILE_ES, 1, 1},
};

int driver_index(const char* name) {
    for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && !SDL_strcasecmp(info.name, name)) return i;
    }
    return -1;
}

// The driver SDL_CreateRenderer(window, -1, 0) starts with: the one the
// hint names, else the first SDL lists; the software one for that output.
const char* planned_driver() {
    if (g_config.output_method == 1) return "software";
    const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    int index = hint && *hint ? driver_index(hint) : -1;
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(index < 0 ? 0 : index, &info) != 0 || !info.name) return "";
    return info.name;
}

const GlRenderDriver* gl_driver(const char* name) {
    for (const GlRenderDriver& d : kGlRenderDrivers)
        if (!SDL_strcasecmp(name, d.name)) return &d;
    return nullptr;
}

}  // namespace

uint32_t video_sdl_window_flags() {
    const GlRenderDriver* d = gl_driver(planned_driver());
    // A video driver or display without OpenGL (SDL's dummy driver, an X
    // server without GLX) gets a plain window, which the software renderer
    // then draws in. The library stays loaded for the window, as it would.
    if (!d || SDL_GL_LoadLibrary(nullptr) != 0) return 0;
    // The launcher run before in this process leaves its own request behind.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, d->profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, d->major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, d->minor);
    return SDL_WINDOW_OPENGL;
}

int video_sdl_driver_index(SDL_Window* window) {
    const char* driver = planned_driver();
    // A window that could not be made for OpenGL would be remade by its driver.
    if (gl_driver(driver) && !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) driver = "software";
    if (SDL_strcasecmp(driver, "software")) return -1;
    // The software renderer draws into the window surface, which SDL would
    // otherwise put on a texture of an OpenGL renderer, remaking the window.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return driver_index("software");
}
