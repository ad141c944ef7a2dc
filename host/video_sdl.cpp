// The SDL renderer backend: one streaming 32-bit texture that follows the
// output size, drawn letterboxed into the window in one scaling step. Under
// the software renderer with nearest filtering the backend scales the frame
// itself (video_sdl_stretch.h) and SDL copies the texture unscaled.
#include <SDL.h>

#include <cstdio>
#include <vector>

#include "host/host_config.h"
#include "host/host_state.h"
#include "host/video.h"
#include "host/video_sdl_stretch.h"
#include "runtime/common/host_log.h"
#include "runtime/exec/title_descriptor.h"

const VideoBackendOps kVideoSdlOps = {video_sdl_init,        video_sdl_shutdown,  video_sdl_output_size,
                                      video_sdl_begin_frame, video_sdl_end_frame, video_sdl_apply_settings};
VideoBackendOps g_backend_ops = {};

static SDL_Renderer* g_renderer = nullptr;
static SDL_Texture* g_texture = nullptr;
static int32_t g_texture_w = 0, g_texture_h = 0;
static bool g_texture_locked = false;
static SDL_Rect g_frame_rect = {0, 0, 0, 0};
static VideoRect g_dest_rect = {0, 0, 1, 1};
static int32_t g_output_w = 0, g_output_h = 0;
static Uint32 g_texture_format = SDL_PIXELFORMAT_ARGB8888;
static bool g_software = false;

// A present the backend scales itself (video_sdl_stretch.h) takes the
// frame in a buffer of its own, the texture being of the place's size;
// the stretch of the last geometry probed, and whether SDL's answer for it
// was one the stretch can give.
static bool g_stretching = false;
static std::vector<uint32_t> g_stretch_frame;
static SdlStretch g_stretch;
static bool g_stretch_usable = false;

static SDL_ScaleMode scale_mode() { return g_config.linear_filtering ? SDL_ScaleModeLinear : SDL_ScaleModeNearest; }

// The frame's bytes are blue, green, red and an unused one: ARGB8888 and
// RGB888 alike, the alpha being ignored without blending. RGB888 is the
// window surface's own layout under the software renderer, which then
// stretches straight into the window instead of converting every pixel on
// the way; renderers that do not offer it get ARGB8888.
static Uint32 texture_format() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(g_renderer, &info) == 0)
        for (Uint32 i = 0; i < info.num_texture_formats; i++)
            if (info.texture_formats[i] == SDL_PIXELFORMAT_RGB888) return SDL_PIXELFORMAT_RGB888;
    return SDL_PIXELFORMAT_ARGB8888;
}

static bool create_texture(int32_t w, int32_t h) {
    g_texture = SDL_CreateTexture(g_renderer, g_texture_format, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!g_texture) return false;
    g_texture_w = w;
    g_texture_h = h;
    SDL_SetTextureBlendMode(g_texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(g_texture, scale_mode());
    return true;
}

static void apply_vsync() {
    // SDL2 has no adaptive vsync; the adaptive choice falls back to on.
    SDL_RenderSetVSync(g_renderer, video_vsync_choice() != 0 ? 1 : 0);
}

const char* video_sdl_renderer_name() {
    SDL_RendererInfo info;
    if (g_renderer && SDL_GetRendererInfo(g_renderer, &info) == 0 && info.name) return info.name;
    return "(unknown)";
}

bool video_sdl_init() {
    if (g_config.shader && *g_config.shader)
        fprintf(stderr, "Warning: Shaders are supported only with the OpenGL backend\n");
    g_renderer = SDL_CreateRenderer(g_window, video_sdl_driver_index(g_window), 0);
    if (!g_renderer) {
        printf("Failed to create renderer: %s\n", SDL_GetError());
        return false;
    }
    if (g_config.output_method != 1) apply_vsync();
    SDL_RendererInfo renderer_info;
    g_software = SDL_GetRendererInfo(g_renderer, &renderer_info) == 0 && (renderer_info.flags & SDL_RENDERER_SOFTWARE);
    g_texture_format = texture_format();
    g_stretch = SdlStretch{};
    g_stretch_usable = false;
    if (host_option_lookup("HOST_PROFILE") || host_option_lookup("FRAME_TIMING")) {
        SDL_RendererInfo info;
        int vsync = SDL_GetRendererInfo(g_renderer, &info) == 0 ? ((info.flags & SDL_RENDERER_PRESENTVSYNC) ? 1 : 0)
                                                                : -2;
        printf("Renderer: %s (vsync=%d display_hz=%.3f simulation_hz=%.6f)\n", video_sdl_renderer_name(), vsync,
               video_display_refresh_hz(), g_sim_rate_hz);
    }
    if (!create_texture(g_video_output_width, g_video_output_height)) {
        printf("Failed to create texture: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void video_sdl_shutdown() {
    if (g_texture) SDL_DestroyTexture(g_texture);
    if (g_renderer) SDL_DestroyRenderer(g_renderer);
    g_texture = nullptr;
    g_renderer = nullptr;
}

void video_sdl_output_size(int32_t* w, int32_t* h) {
    int ow = 0, oh = 0;
    if (!g_renderer || SDL_GetRendererOutputSize(g_renderer, &ow, &oh) != 0) ow = oh = 0;
    *w = ow;
    *h = oh;
}

// Whether this present scales the frame itself: under the software
// renderer with nearest filtering, to a place of another size inside the
// output, where SDL's own scaling (asked once per geometry) is one of frame
// columns and rows.
static bool stretch_ready(int32_t w, int32_t h, const SDL_Rect& place) {
    if (!g_software || g_config.linear_filtering || g_texture_format != SDL_PIXELFORMAT_RGB888) return false;
    if (place.w == w && place.h == h) return false;
    if (place.x < 0 || place.y < 0 || place.x + place.w > g_output_w || place.y + place.h > g_output_h) return false;
    if (g_stretch.frame_w != w || g_stretch.frame_h != h || !SDL_RectEquals(&g_stretch.place, &place)) {
        g_stretch_usable = sdl_stretch_probe(g_renderer, w, h, place, &g_stretch);
        if (!g_stretch_usable) {
            g_stretch = SdlStretch{};
            g_stretch.frame_w = w;
            g_stretch.frame_h = h;
            g_stretch.place = place;
        }
    }
    return g_stretch_usable;
}

// The texture at w x h, made anew when it is of another size.
static bool ensure_texture(int32_t w, int32_t h) {
    if (g_texture && g_texture_w == w && g_texture_h == h) return true;
    if (g_texture) SDL_DestroyTexture(g_texture);
    g_texture = nullptr;
    if (create_texture(w, h)) return true;
    // This present is skipped; the next one tries again.
    static bool reported = false;
    if (!reported) host_log("SDL texture allocation failed (%dx%d): %s", w, h, SDL_GetError());
    reported = true;
    return false;
}

void video_sdl_begin_frame(int32_t w, int32_t h, void** pixels, int32_t* pitch) {
    *pixels = nullptr;
    *pitch = 0;
    g_stretching = false;
    if (!g_renderer) return;
    int32_t ow, oh;
    video_sdl_output_size(&ow, &oh);
    g_output_w = ow;
    g_output_h = oh;
    g_dest_rect = video_fit_rect(w, h, ow, oh, g_config.ignore_aspect_ratio != 0, g_config.display_aspect);
    const TitleDescriptor* t = g_title_descriptor;
    if (t && t->viewport_hook)
        t->viewport_hook(w, h, ow, oh, &g_dest_rect.x, &g_dest_rect.y, &g_dest_rect.w, &g_dest_rect.h);
    g_frame_rect = SDL_Rect{0, 0, w, h};
    const SDL_Rect place = {g_dest_rect.x, g_dest_rect.y, g_dest_rect.w, g_dest_rect.h};
    const bool stretching = stretch_ready(w, h, place);
    if (!ensure_texture(stretching ? place.w : w, stretching ? place.h : h)) return;
    SDL_SetTextureBlendMode(g_texture, SDL_BLENDMODE_NONE);
    if (stretching) {
        g_stretch_frame.resize((size_t)w * h);
        g_stretching = true;
        *pixels = g_stretch_frame.data();
        *pitch = w * 4;
        return;
    }
    int locked_pitch = 0;
    if (SDL_LockTexture(g_texture, &g_frame_rect, pixels, &locked_pitch) != 0) {
        printf("Failed to lock texture: %s\n", SDL_GetError());
        *pixels = nullptr;
        return;
    }
    g_texture_locked = true;
    *pitch = locked_pitch;
}

// The stretched frame into the texture, which SDL then copies unscaled.
static void stretch_into_texture() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(g_texture, nullptr, &pixels, &pitch) != 0) return;
    sdl_stretch_apply(g_stretch, g_stretch_frame.data(), g_stretch.frame_w * 4, static_cast<uint32_t*>(pixels), pitch);
    SDL_UnlockTexture(g_texture);
}

void video_sdl_end_frame() {
    if (!g_renderer) return;
    if (g_texture_locked) SDL_UnlockTexture(g_texture);
    g_texture_locked = false;
    if (g_stretching && g_texture) stretch_into_texture();
    // A frame that covers the whole output leaves no border to clear; the
    // copy without blending writes every pixel.
    const VideoRect& d = g_dest_rect;
    bool covers = g_texture && d.x <= 0 && d.y <= 0 && d.x + d.w >= g_output_w && d.y + d.h >= g_output_h;
    if (!covers) {
        SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
        SDL_RenderClear(g_renderer);
    }
    if (g_texture) {
        SDL_FRect dst = {(float)g_dest_rect.x, (float)g_dest_rect.y, (float)g_dest_rect.w, (float)g_dest_rect.h};
        SDL_RenderCopyF(g_renderer, g_texture, g_stretching ? nullptr : &g_frame_rect, &dst);
    }
    SDL_RenderPresent(g_renderer);
}

void video_sdl_apply_settings() {
    if (!g_renderer) return;
    if (g_config.output_method != 1) apply_vsync();
    if (g_texture) SDL_SetTextureScaleMode(g_texture, scale_mode());
}

