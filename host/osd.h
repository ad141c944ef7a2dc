// On-screen display: a toast, the frame-rate line with its TURBO mark and
// the volume bar, each kept as a small ARGB image the presenter blends over
// the output frame.
#pragma once
#include <cstdint>

// The frame is never narrower than 256 pixels and the panel is drawn on it
// at half size: a line of 31 characters fits, a longer toast goes on to the
// next line (its 63 characters take at most three).
constexpr int32_t kOsdLineChars = 31;
constexpr int32_t kOsdToastLines = 3;
constexpr int32_t kOsdPanelMaxWidth = 16 * kOsdLineChars + 8;
constexpr int32_t kOsdPanelMaxHeight = 18 * (kOsdToastLines + 1) + 6;
constexpr int32_t kOsdVolumeWidth = 60;
constexpr int32_t kOsdVolumeHeight = 160;

struct OsdState {
    char toast[64];
    bool toast_active;
    uint32_t toast_expiry;
    bool fps_visible;
    bool turbo;
    float samples[64];
    float mean;
    int32_t sample_index;
    bool ring_filled;
    uint64_t last_counter;
    char fps_line[64];
    bool fps_line_shown;
    uint32_t panel[kOsdPanelMaxWidth * kOsdPanelMaxHeight];
    int32_t panel_width;
    int32_t panel_height;
    bool panel_dirty = true;
    int32_t volume = -1;
    bool volume_visible;
    uint32_t volume_expiry;
    uint32_t volume_image[kOsdVolumeWidth * kOsdVolumeHeight];
    bool volume_dirty;
};
extern OsdState g_osd;

void osd_reset();
// A short message for the given milliseconds (2,000 when below 1).
void osd_show_toast(const char* text, int32_t milliseconds);
void osd_toast_slot_empty(int slot);
void osd_toast_slot_loaded(int slot);
void osd_toast_slot_saved(int slot);
// With the brief reason it was refused, when there is one.
void osd_toast_slot_load_failed(int slot, const char* reason);
void osd_toast_quick_load_failed(const char* reason);
void osd_toast_slot_save_failed(int slot);
void osd_set_fps_visible(bool visible);
void osd_toggle_fps();
void osd_set_turbo(bool on);
// Once per emulated frame, turbo frames included.
void osd_fps_tick();
void osd_show_volume(int32_t volume);
// Whether the toast, the volume bar, is up now (not yet expired).
bool osd_toast_showing();
bool osd_volume_showing();
// 1 and the image while it is to be shown, else 0 with null and zero outputs.
int osd_get_panel_image(const uint32_t** pixels, int32_t* w, int32_t* h);
int osd_get_volume_image(const uint32_t** pixels, int32_t* w, int32_t* h);
