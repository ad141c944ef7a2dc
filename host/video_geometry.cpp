// Output geometry: the frame size the picture unit draws, the widescreen
// margin and render options, and where a frame lands in the window.
#include <SDL.h>

#include <cmath>

#include "host/host_config.h"
#include "host/host_state.h"
#include "host/video.h"
#include "runtime/exec/title_descriptor.h"
#include "runtime/machine/framebuffer.h"
#include "runtime/machine/snes.h"

int32_t g_video_output_width = 256;
int32_t g_video_output_height = 224;
int32_t g_widescreen_margin = 0;
uint32_t g_render_options = 0;
static int32_t g_last_drawable_w = 0, g_last_drawable_h = 0;

static int32_t round_half_up(double v) { return (int32_t)std::floor(v + 0.5); }

VideoRect video_fit_rect(int32_t w, int32_t h, int32_t out_w, int32_t out_h, bool ignore_aspect,
                         uint8_t display_aspect) {
    VideoRect r{0, 0, out_w > 1 ? out_w : 1, out_h > 1 ? out_h : 1};
    if (ignore_aspect || w <= 0 || h <= 0 || out_w <= 0 || out_h <= 0) return r;
    static const double kPixelAspect[4] = {7.0 / 6.0, 1.0, 1.0, 7.0 / 8.0};
    double shown_w = kPixelAspect[display_aspect > 3 ? 0 : display_aspect] * w;
    double s = std::fmin(out_w / shown_w, (double)out_h / h);
    int32_t height = round_half_up(s * h);
    int32_t width = round_half_up(s * shown_w);
    int32_t gap_w = out_w - width, gap_h = out_h - height;
    if (gap_w > 0 && gap_w <= (w + out_w - 1) / w) width = out_w;
    if (gap_h > 0 && gap_h <= (h + out_h - 1) / h) height = out_h;
    return VideoRect{(out_w - width) / 2, (out_h - height) / 2, width, height};
}

void video_accept_frame_size(int32_t* w, int32_t* h, bool widescreen_capable) {
    int32_t max_w = widescreen_capable ? 800 : kVideoMaxWidth;
    // Rows narrower than the 256 pixels the picture unit draws would
    // overlap at the shared pitch.
    if (*w < 256 || *w > max_w) *w = 256;
    if (*h < 1 || *h > kVideoMaxHeight) *h = 224;
}

// The backend's drawable size, else the window's, else the last positive one.
static void read_drawable_size(int32_t* dw, int32_t* dh) {
    *dw = *dh = 0;
    if (g_backend_ops.output_size) g_backend_ops.output_size(dw, dh);
    if ((*dw <= 0 || *dh <= 0) && g_window) SDL_GetWindowSize(g_window, dw, dh);
    if (*dw <= 0 || *dh <= 0) {
        *dw = g_last_drawable_w;
        *dh = g_last_drawable_h;
    } else {
        g_last_drawable_w = *dw;
        g_last_drawable_h = *dh;
    }
}

// The title's frame size for this drawable size, as accepted.
static void choose_frame_size(int32_t dw, int32_t dh, bool widescreen, int32_t* w, int32_t* h) {
    const TitleDescriptor* t = g_title_descriptor;
    *w = t && t->output_width >= 1 ? t->output_width : 256;
    *h = t && t->output_height >= 1 ? t->output_height : 224;
    if (t && t->output_size_hook) t->output_size_hook(dw, dh, w, h);
    video_accept_frame_size(w, h, widescreen);
}

// The machine re-points its picture unit only when this differs from what
// the unit holds, not at every call.
void video_update_output_geometry() {
    int32_t dw, dh;
    read_drawable_size(&dw, &dh);
    const TitleDescriptor* t = g_title_descriptor;
    bool widescreen = t && t->widescreen_output;
    int32_t w, h;
    choose_frame_size(dw, dh, widescreen, &w, &h);
    g_video_output_width = w;
    g_video_output_height = h;
    g_widescreen_margin = widescreen ? (w - 256) / 2 : 0;
    g_render_options = (g_render_options & 1u) | (g_config.no_sprite_limits ? 8u : 0u);
    uint32_t options = g_render_options | (g_widescreen_margin ? 1u : 0u);
    snes_set_frame_geometry(g_snes, FrameGeometry{w, h, (uint32_t)g_widescreen_margin, options});
}
