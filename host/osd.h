// On-screen display: the frame-rate panel, the volume bar and the turbo
// mark drawn over the presented frame.
#pragma once
#include <cstdint>

void osd_show_volume(int32_t volume);
// A short message for the given milliseconds (2,000 when below 1).
void osd_show_toast(const char* text, int32_t milliseconds);
void osd_set_fps_visible(bool visible);
void osd_toggle_fps();
void osd_fps_tick();
void osd_set_turbo(bool on);
void osd_draw(uint32_t* pixels, int32_t pitch, int32_t w, int32_t h, int32_t divisor);
