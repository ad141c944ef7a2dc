// The OpenGL output: the second video backend table, drawing each frame
// through one texture (or a shader preset) into an aspect-correct
// rectangle of the window, with BMP screenshots of the window's picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "host/video.h"

struct SDL_Window;

// May replace the fit rectangle: frame size, window size, the rectangle.
typedef void (*GlViewportHook)(int frame_width, int frame_height, int window_width, int window_height, int32_t* x,
                               int32_t* y, int32_t* w, int32_t* h);

// Asks SDL for a 3.3 core context (before the window exists) and fills ops
// with this backend's operations.
void gl_set_context_attributes(VideoBackendOps* ops);
bool gl_init(SDL_Window* window);
void gl_output_size(int32_t* w, int32_t* h);
void gl_begin_frame(int32_t w, int32_t h, void** pixels, int32_t* pitch);
void gl_end_frame();
void gl_apply_settings();
// 1 on, 0 off, -1 adaptive; used from the next gl_apply_settings on.
void gl_set_vsync_preference(int32_t value);
void gl_set_viewport_hook(GlViewportHook hook);
// Each request is one file, written from the next frames drawn.
void gl_request_screenshot();
bool gl_screenshot_pending();
void gl_reload_shader();
struct ShaderPreset;
// The preset in use, or null.
const ShaderPreset* gl_loaded_preset();
bool gl_write_screenshot_bmp(int32_t w, int32_t h);

// Where a w x h frame goes in a W x H window: aspect mode as DisplayAspect,
// stretch fills the window, integer keeps whole multiples.
void gl_fit_rect(int32_t w, int32_t h, int32_t window_w, int32_t window_h, uint8_t mode, bool stretch, bool integer,
                 VideoRect* out);

// Writes size bytes as a new "screenshots/screenshot_YYYYMMDD_HHMMSS.bmp"
// for the local time, with "_2", "_3" ... added when that file exists
// already (or is made meanwhile), its name into out; false with *error
// filled when it cannot be written or every name is taken.
bool gl_screenshot_write(const struct tm& local, const void* data, size_t size, char* out, size_t capacity,
                         std::string* error);
// Whether name (in "screenshots/") is one that gl_screenshot_write gives.
bool gl_is_screenshot_name(const std::string& name);
