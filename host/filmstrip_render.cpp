// The rewind filmstrip's 512 x 176 picture: up to six thumbnails of the
// ring around the selected one, the time label and the position bar.
#include <cstdio>

#include "host/overlay_draw.h"
#include "host/saves/rewind.h"
#include "host/statemenu.h"

// The one picture that each function here draws into. rewind_render hands out its address, so the
// next render overwrites what a caller still holds.
static uint32_t g_filmstrip[kFilmstripWidth * kFilmstripHeight];

// The border lies inside the w by h box, t pixels thick on each side.
void rewind_draw_border(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, int32_t t) {
    overlay_fill_rect(g_filmstrip, kFilmstripWidth, kFilmstripHeight, x, y, w, t, colour);
    overlay_fill_rect(g_filmstrip, kFilmstripWidth, kFilmstripHeight, x, y + h - t, w, t, colour);
    overlay_fill_rect(g_filmstrip, kFilmstripWidth, kFilmstripHeight, x, y, t, h, colour);
    overlay_fill_rect(g_filmstrip, kFilmstripWidth, kFilmstripHeight, x + w - t, y, t, h, colour);
}

static void text(int32_t x, int32_t y, const char* s, uint32_t colour, int32_t scale = 1) {
    overlay_draw_text(g_filmstrip, kFilmstripWidth, kFilmstripHeight, x, y, s, colour, scale);
}

// Right-aligned at x 500, in the glyphs that have lower case: the unit is
// written as the toast of going back writes it.
static void draw_time_label() {
    char distance[24], label[32];
    rewind_selected_distance_text(distance, sizeof distance);
    int len = snprintf(label, sizeof label, "-%s", distance);
    // Each character moves the start 8 units left, so the end stays put: 3 characters start at
    // 226, 4 at 218.
    osd_draw_text_scaled(g_filmstrip, kFilmstripWidth, kFilmstripHeight, 250 - 8 * len, 5, label, 0xffe2e5eb);
}

static void draw_position_bar() {
    overlay_fill_rect(g_filmstrip, kFilmstripWidth, kFilmstripHeight, 12, 30, 488, 4, 0xff303030);
    if (g_rewind.count <= 1) return;
    // The bar is full at offset 0 and shrinks going back: with 61 entries, offset 15 gives 488 -
    // 122 = 366. The return above keeps the divisor from being zero, and the minimum of 2 keeps
    // the last entry visible.
    int32_t n = 488 - g_rewind.browse_offset * 488 / (g_rewind.count - 1);
    if (n < 2) n = 2;
    overlay_fill_rect(g_filmstrip, kFilmstripWidth, kFilmstripHeight, 12, 30, n, 4, 0xffe0e0e0);
}

static void draw_strip() {
    int32_t count = g_rewind.count, offset = g_rewind.browse_offset;
    // Picks the lowest of six offsets. With 20 entries, offset 10 shows 12 down to 7, and offset
    // 19 is pulled back to 19 down to 14. The clamp to 0 comes last because fewer than six entries
    // make count - 6 negative; the leftmost cells then stay empty.
    int32_t first = offset - 3 < 0 ? 0 : offset - 3;
    if (first + 6 > count) first = count - 6;
    if (first < 0) first = 0;
    for (int32_t j = 0; j < 6; j++) {
        int32_t m = first + 5 - j;
        if (m < 0 || m >= count || g_rewind.depth < 1) continue;
        // C++ keeps the sign in %, hence the second wrap: depth 8, head 2 and m 4 give -3, then
        // slot 5.
        int32_t index = ((g_rewind.head - m - 1) % g_rewind.depth + g_rewind.depth) % g_rewind.depth;
        const RewindSlot& slot = g_rewind.slots[index];
        const int32_t bx = 78 * j + 12, by = 42, bw = kRewindPictureWidth, bh = kRewindPictureHeight;
        if (slot.has_thumbnail) {
            for (int32_t k = 0; k < bh; k++)
                for (int32_t c = 0; c < bw; c++)
                    g_filmstrip[(by + k) * kFilmstripWidth + bx + c] = slot.thumbnail[k * bw + c] | 0xff000000u;
        } else {
            overlay_fill_rect(g_filmstrip, kFilmstripWidth, kFilmstripHeight, bx, by, bw, bh, 0xff202028);
        }
        // Drawn after the picture, because the selected cell's 2-pixel border also covers the
        // picture's outermost pixels at the top and left.
        if (m == offset) rewind_draw_border(78 * j + 11, 41, 74, 65, 0xffffffff, 2);
        else rewind_draw_border(78 * j + 11, 41, 74, 65, 0xff404048, 1);
    }
}

int rewind_render(const uint32_t** pixels, int32_t* w, int32_t* h) {
    // draw_strip reads the slots without a check of its own, so a missing ring must be turned away
    // here.
    if (!rewind_is_browsing() || !g_rewind.slots) {
        *pixels = nullptr;
        *w = *h = 0;
        return 0;
    }
    // The background goes first: it covers the last render, and all else is drawn on top.
    overlay_fill_rect(g_filmstrip, kFilmstripWidth, kFilmstripHeight, 0, 0, kFilmstripWidth, kFilmstripHeight,
                      0xe0101014);
    text(12, 10, "REWIND", 0xffffd24d, 2);
    draw_time_label();
    draw_position_bar();
    overlay_fill_rect(g_filmstrip, kFilmstripWidth, kFilmstripHeight, 0, 132, 512, 44, 0xff171b25);
    overlay_draw_key_glyph(g_filmstrip, kFilmstripWidth, kFilmstripHeight, 12, 145, 'A', 0xff6be06b);
    text(36, 150, "SELECT", 0xffe2e5eb);
    overlay_draw_key_glyph(g_filmstrip, kFilmstripWidth, kFilmstripHeight, 120, 145, 'B', 0xffff6b6b);
    text(144, 150, "BACK", 0xffe2e5eb);
    draw_strip();
    *pixels = g_filmstrip;
    *w = kFilmstripWidth;
    *h = kFilmstripHeight;
    return 1;
}
