// The on-screen display's state: toast expiry, the frame-rate meter over
// the last 64 frames, and the panel and volume images rebuilt when dirty.
#include "host/osd.h"
#include "runtime/common/host_log.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "host/overlay_draw.h"
#include "runtime/common/text.h"

// Holds the toast, the frame-rate line and the volume bar as state in one global, and turns that
// state into pixels only when an image is asked for. The setters change a text, value or expiry
// time and mark the image dirty when its content changes. The getters first retire what has
// expired, then redraw if dirty and hand out a pointer into g_osd, which a later redraw
// overwrites. The toast and the frame-rate line share one panel, so a change to either redraws
// both.
OsdState g_osd = {};

void osd_reset() {
    memset(static_cast<void*>(&g_osd), 0, sizeof g_osd);
    g_osd.panel_dirty = true;
    // No real volume is -1, so the first osd_show_volume differs from it and draws the bar.
    g_osd.volume = -1;
}

// The signed difference survives the wrap of the 32-bit tick count: with expiry 0x10 and now
// 0xfffffff0 it is -32, not yet expired. It holds only for expiries less than 2^31 ms ahead.
static bool expired(uint32_t expiry) { return (int32_t)(SDL_GetTicks() - expiry) >= 0; }

// Null or empty text leaves the current toast up; any other text replaces it at once, cut to 63
// characters.
void osd_show_toast(const char* text, int32_t milliseconds) {
    if (!text || !*text) return;
    // The log keeps what the player was told.
    host_log("toast: %.63s", text);
    snprintf(g_osd.toast, sizeof g_osd.toast, "%s", text);
    g_osd.toast_active = true;
    g_osd.toast_expiry = SDL_GetTicks() + (uint32_t)(milliseconds < 1 ? 2000 : milliseconds);
    g_osd.panel_dirty = true;
}

static void toast_slot(const char* format, int slot) {
    char text[64];
    snprintf(text, sizeof text, format, slot);
    osd_show_toast(text, 2000);
}
void osd_toast_slot_empty(int slot) { toast_slot("Slot %d empty", slot); }
void osd_toast_slot_loaded(int slot) { toast_slot("Slot %d loaded", slot); }
void osd_toast_slot_saved(int slot) { toast_slot("Slot %d saved", slot); }
// Longer than the others: the reason is read too.
static void toast_load_failed(const char* what, const char* reason) {
    char text[sizeof g_osd.toast];
    if (reason && *reason) snprintf(text, sizeof text, "%s load failed: %s", what, reason);
    else snprintf(text, sizeof text, "%s load failed", what);
    osd_show_toast(text, 4000);
}
void osd_toast_slot_load_failed(int slot, const char* reason) {
    char what[16];
    snprintf(what, sizeof what, "Slot %d", slot);
    toast_load_failed(what, reason);
}
void osd_toast_quick_load_failed(const char* reason) { toast_load_failed("Quick", reason); }
void osd_toast_slot_save_failed(int slot) { toast_slot("Slot %d save failed", slot); }

static void rebuild_fps_line() {
    char line[64] = "";
    if (g_osd.fps_visible) {
        float mean = g_osd.mean;
        // Until the ring is full its empty entries count as zeros in the mean, so it is scaled up:
        // ten samples of 60 give 9.375, and 9.375 * 64 / 10 is 60. Before the first sample the
        // index is 0 and must not divide.
        if (!g_osd.ring_filled) mean = g_osd.sample_index ? g_osd.mean * 64 / g_osd.sample_index : 0;
        snprintf(line, sizeof line, g_osd.turbo ? "%d FPS  TURBO" : "%d FPS", (int)(mean + 0.5f));
    } else if (g_osd.turbo) {
        snprintf(line, sizeof line, "TURBO");
    }
    // An unchanged text keeps the panel image, though this runs on each tick while the rate is
    // visible.
    if (strcmp(line, g_osd.fps_line) == 0) return;
    memcpy(g_osd.fps_line, line, sizeof line);
    g_osd.fps_line_shown = line[0] != 0;
    g_osd.panel_dirty = true;
}

void osd_set_fps_visible(bool visible) {
    if (visible && !g_osd.fps_visible) {
        // Samples and mean are cleared together, because each tick subtracts the sample it
        // replaces from the mean. With the counter at 0, the next tick only records its time.
        memset(g_osd.samples, 0, sizeof g_osd.samples);
        g_osd.mean = 0;
        g_osd.sample_index = 0;
        g_osd.ring_filled = false;
        g_osd.last_counter = 0;
    }
    g_osd.fps_visible = visible;
    rebuild_fps_line();
}

void osd_toggle_fps() { osd_set_fps_visible(!g_osd.fps_visible); }

void osd_set_turbo(bool on) {
    if (on == g_osd.turbo) return;
    g_osd.turbo = on;
    rebuild_fps_line();
}

void osd_fps_tick() {
    uint64_t now = SDL_GetPerformanceCounter();
    uint64_t frequency = SDL_GetPerformanceFrequency();
    if (g_osd.last_counter && frequency && now != g_osd.last_counter) {
        float sample = (float)frequency / (float)(now - g_osd.last_counter);
        float replaced = g_osd.samples[g_osd.sample_index];
        g_osd.samples[g_osd.sample_index] = sample;
        // Running mean without summing the ring: when 124 replaces a 60 the mean rises by 64 / 64
        // = 1. It averages the rates of single frames, so 60 and 30 count as 45.
        g_osd.mean += (sample - replaced) / 64;
        g_osd.sample_index = (g_osd.sample_index + 1) % 64;
        if (g_osd.sample_index == 0) g_osd.ring_filled = true;
    }
    if (g_osd.fps_visible) rebuild_fps_line();
    g_osd.last_counter = now;
}

bool osd_toast_showing() { return g_osd.toast_active && !expired(g_osd.toast_expiry); }
bool osd_volume_showing() { return g_osd.volume_visible && !expired(g_osd.volume_expiry); }

// Marks the panel dirty so that a frame-rate line still showing is redrawn without the toast.
static void end_expired_toast() {
    if (!g_osd.toast_active || !expired(g_osd.toast_expiry)) return;
    g_osd.toast_active = false;
    g_osd.toast[0] = 0;
    g_osd.panel_dirty = true;
}

// The toast's lines; two take at least 34 of its 63 characters, so three
// hold it all.
static int32_t toast_lines(const char* text, char lines[kOsdToastLines][kOsdLineChars + 1]) {
    int32_t count = 0;
    size_t left = strlen(text);
    while (left && count < kOsdToastLines) {
        // n characters go into this line, while next is how far the text advances.
        size_t next = 0, n = text_line_break(text, left, kOsdLineChars, &next);
        memcpy(lines[count], text, n);
        lines[count++][n] = 0;
        text += next;
        left -= next;
    }
    return count;
}

static void osd_rebuild_panel() {
    end_expired_toast();
    char lines[kOsdToastLines][kOsdLineChars + 1];
    int32_t toast_rows = g_osd.toast_active ? toast_lines(g_osd.toast, lines) : 0;
    size_t fps_len = g_osd.fps_line_shown ? strlen(g_osd.fps_line) : 0;
    size_t len = fps_len;
    for (int32_t i = 0; i < toast_rows; i++)
        if (strlen(lines[i]) > len) len = strlen(lines[i]);
    // Keeps the width within kOsdPanelMaxWidth, which sizes the panel buffer.
    if (len > (size_t)kOsdLineChars) len = kOsdLineChars;
    // Rows of 16 pixels, 2 apart, inside 4 pixels of border.
    int32_t rows = toast_rows + (fps_len ? 1 : 0);
    // "Paused" alone gives 16 * 6 + 8 = 104 by 18 + 6 = 24 pixels.
    int32_t w = 16 * (int32_t)len + 8, h = rows ? 18 * rows + 6 : 8;
    g_osd.panel_width = w;
    g_osd.panel_height = h;
    overlay_fill_rect(g_osd.panel, w, h, 0, 0, w, h, 0xff202020);
    // Text positions are in half pixels of the image: 2 is the 4-pixel border and a step of 9 is
    // the 18-pixel row.
    int32_t y = 2;
    if (fps_len) {
        osd_draw_text_scaled(g_osd.panel, w, h, 2, y, g_osd.fps_line, 0xffffffff);
        y += 9;
    }
    for (int32_t i = 0; i < toast_rows; i++, y += 9)
        osd_draw_text_scaled(g_osd.panel, w, h, 2, y, lines[i], 0xffffffff);
    g_osd.panel_dirty = false;
}

int osd_get_panel_image(const uint32_t** pixels, int32_t* w, int32_t* h) {
    end_expired_toast();
    if (!g_osd.toast_active && !g_osd.fps_line_shown) {
        *pixels = nullptr;
        *w = *h = 0;
        return 0;
    }
    if (g_osd.panel_dirty) osd_rebuild_panel();
    *pixels = g_osd.panel;
    *w = g_osd.panel_width;
    *h = g_osd.panel_height;
    return 1;
}

void osd_show_volume(int32_t volume) {
    if (volume < 0) volume = 0;
    if (volume > 100) volume = 100;
    // Showing the same volume again only extends its time; the drawn image is reused.
    if (volume != g_osd.volume) g_osd.volume_dirty = true;
    g_osd.volume = volume;
    g_osd.volume_visible = true;
    g_osd.volume_expiry = SDL_GetTicks() + 1500;
}

static void draw_volume() {
    uint32_t* img = g_osd.volume_image;
    const int32_t w = kOsdVolumeWidth, h = kOsdVolumeHeight;
    overlay_fill_rect(img, w, h, 0, 0, w, h, 0xc0202020);
    overlay_fill_rect(img, w, h, 22, 4, 16, 128, 0xff505050);
    // The 128-pixel track is filled in 64 steps of 2 pixels, rounded to the nearest: volume 50
    // gives n = 32, a bar from row 68 down to 132.
    int32_t n = (g_osd.volume * 64 + 50) / 100;
    overlay_fill_rect(img, w, h, 22, 132 - 2 * n, 16, 2 * n, 0xffffffff);
    // These rows are the tops of the bar at 75, 50 and 25 percent.
    static const int32_t kTickRows[] = {36, 68, 100};
    for (int32_t row : kTickRows) {
        overlay_fill_rect(img, w, h, 20, row, 2, 2, 0xffc0c0c0);
        overlay_fill_rect(img, w, h, 38, row, 2, 2, 0xffc0c0c0);
    }
    char text[8];
    int len = snprintf(text, sizeof text, "%d%%", g_osd.volume);
    osd_draw_text_scaled(img, w, h, (30 - 8 * len) / 2, 69, text, 0xffffffff);
    g_osd.volume_dirty = false;
}

int osd_get_volume_image(const uint32_t** pixels, int32_t* w, int32_t* h) {
    if (g_osd.volume_visible && expired(g_osd.volume_expiry)) g_osd.volume_visible = false;
    if (!g_osd.volume_visible) {
        *pixels = nullptr;
        *w = *h = 0;
        return 0;
    }
    if (g_osd.volume_dirty) draw_volume();
    *pixels = g_osd.volume_image;
    *w = kOsdVolumeWidth;
    *h = kOsdVolumeHeight;
    return 1;
}
