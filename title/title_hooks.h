// The title's presentation hooks and frame entries.
#pragma once
#include <cstdint>

struct TitleRect {
    int32_t x, y, w, h;
};

void title_run_frame();
void title_render_frame();
void title_reset_frame();

void title_output_size(int window_width, int window_height, int* width, int* height);
// Leaves the results untouched if any pointer is null; the frame size is not used.
void title_viewport(int frame_width, int frame_height, int output_width, int output_height, int32_t* x, int32_t* y,
                    int32_t* w, int32_t* h);
// Returns a centred rectangle, or all zeros for a non-positive size or ratio.
TitleRect title_fit_aspect(double ratio, int width, int height);
void title_widescreen_margin(uint32_t frame);
