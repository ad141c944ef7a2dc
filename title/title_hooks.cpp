/*
 * Forwards the frame entries to the frame driver and renderer, and turns the display settings into
 * a picture size, a viewport and a widescreen margin. The last three read the same two settings,
 * so a new aspect has to be added to each of them.
 */
#include "title/title_hooks.h"

#include "host/host_config.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_widescreen.h"

void title_run_frame() { interp_frame_run(); }
void title_render_frame() { snes_render_visible_lines(); }
void title_reset_frame() { interp_frame_reset(); }

void title_output_size(int, int, int* width, int* height) {
    int w = 256;
    // A stretched picture has no widescreen margin, so it stays 256 wide.
    if (!g_config.ignore_aspect_ratio) {
        // Each width is 256 plus the margin on both sides: 256 + 2 * 64 = 384 and 256 + 2 * 48 =
        // 352.
        if (g_config.display_aspect == 1) w = 384;
        else if (g_config.display_aspect == 2) w = 352;
    }
    *width = w;
    *height = 224;
}

TitleRect title_fit_aspect(double ratio, int width, int height) {
    // Written as !(ratio > 0) so that NaN is rejected too.
    if (width <= 0 || height <= 0 || !(ratio > 0)) return TitleRect{0, 0, 0, 0};
    int w, h;
    // For 4:3 in 1920x1080, 1.33 is below 1.78, so height limits: w is 1440 and x is 240.
    if (ratio < static_cast<double>(width) / height) {
        w = static_cast<int>(height * ratio + 0.5);
        h = height;
    } else {
        w = width;
        h = static_cast<int>(width / ratio + 0.5);
    }
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    return TitleRect{(width - w) / 2, (height - h) / 2, w, h};
}

void title_viewport(int, int, int output_width, int output_height, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    if (!x || !y || !w || !h) return;
    TitleRect r;
    // A stretched picture fills the output whatever the aspect.
    switch (g_config.ignore_aspect_ratio ? 3 : g_config.display_aspect) {
    case 0: r = title_fit_aspect(4.0 / 3.0, output_width, output_height); break;
    case 1: r = title_fit_aspect(16.0 / 9.0, output_width, output_height); break;
    case 2: r = title_fit_aspect(1.6, output_width, output_height); break;
    default:
        r = TitleRect{0, 0, output_width < 1 ? 1 : output_width, output_height < 1 ? 1 : output_height};
        break;
    }
    *x = r.x;
    *y = r.y;
    *w = r.w;
    *h = r.h;
}

void title_widescreen_margin(uint32_t) {
    Ppu* ppu = g_snes ? g_snes->ppu : nullptr;
    if (!ppu) return;
    ppu_set_pal_flag(ppu, 0);
    if (!g_config.ignore_aspect_ratio && g_config.display_aspect == 1) ppu_set_widescreen_margin(ppu, 64);
    else if (!g_config.ignore_aspect_ratio && g_config.display_aspect == 2) ppu_set_widescreen_margin(ppu, 48);
    else ppu_set_widescreen(ppu, 0);
}
