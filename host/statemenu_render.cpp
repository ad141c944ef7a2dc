// The save-state menu's 512 x 448 picture: title bar, three slot rows
// around the cursor with thumbnail and file time, and the legend.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "host/overlay_draw.h"
#include "host/saves/savestate.h"
#include "host/statemenu.h"

// This and the next two helpers bind the overlay routines to the menu's own image, so coordinates
// below are pixels in the 512 x 448 picture.
static void text(int32_t x, int32_t y, const char* s, uint32_t colour, int32_t scale = 1) {
    overlay_draw_text(g_statemenu.image, kStateMenuWidth, kStateMenuHeight, x, y, s, colour, scale);
}
static void rect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    overlay_fill_rect(g_statemenu.image, kStateMenuWidth, kStateMenuHeight, x, y, w, h, colour);
}
static void frame(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    overlay_draw_frame(g_statemenu.image, kStateMenuWidth, kStateMenuHeight, x, y, w, h, colour);
}

// The slot file's time, or false when it is missing or empty.
static bool slot_time(int slot, char* out, size_t size) {
    char path[256];
    struct stat st;
    if (!savestate_slot_path(slot, path, sizeof path) || stat(path, &st) != 0 || st.st_size <= 0) return false;
    struct tm local;
    time_t t = st.st_mtime;
    // localtime_r fills the caller's struct, so no static buffer is shared. A time that cannot be
    // converted or does not fit also gives false.
    return localtime_r(&t, &local) && strftime(out, size, "%Y-%m-%d %H:%M", &local) > 0;
}

// Without a readable thumbnail the box still tells a slot with a file (SAVED) from a vacant one
// (NEW).
static void draw_thumbnail(int slot, int32_t y, bool exists) {
    const int32_t bx = 108, by = y + 3, bw = 116, bh = 100;
    if (g_statemenu.thumb_valid[slot]) {
        const uint32_t* thumb = g_statemenu.thumbs[slot];
        // Nearest-neighbour scaling: box row 50 of 100 takes the source row at half of
        // kThumbHeight, and columns work alike. The OR forces full alpha, whatever the file
        // stored.
        for (int32_t k = 0; k < bh; k++)
            for (int32_t c = 0; c < bw; c++)
                g_statemenu.image[(by + k) * kStateMenuWidth + bx + c] =
                    thumb[(k * kThumbHeight / bh) * kThumbWidth + c * kThumbWidth / bw] | 0xff000000u;
    } else {
        rect(bx, by, bw, bh, 0xff242a35);
        if (exists) text(142, y + 46, "SAVED", 0xff9aa3b2);
        else text(142, y + 46, "NEW", 0xff707887);
    }
    frame(bx, by, bw, bh, 0xff3a4352);
}

static void draw_row(int slot, int32_t y) {
    bool selected = slot == g_statemenu.cursor;
    rect(20, y, 472, 106, selected ? 0xff2b2830 : 0xff191d27);
    frame(20, y, 472, 106, selected ? 0xffffd24d : 0xff303746);
    char label[24];
    if (slot == kSavestateQuickSlot) snprintf(label, sizeof label, "QUICK");
    else snprintf(label, sizeof label, "SLOT %02d", slot + 1);
    text(32, y + 14, label, selected ? 0xffffd24d : 0xffe2e5eb);
    char when[32];
    // when is filled only if this returns true, so the text below must choose it by exists.
    bool exists = slot_time(slot, when, sizeof when);
    draw_thumbnail(slot, y, exists);
    text(242, y + 42, exists ? when : "NEW SLOT", selected ? 0xffffffff : 0xffb2b8c2);
    if (selected) text(420, y + 84, "SELECT", 0xffffd24d);
}

static void draw_legend() {
    uint32_t* img = g_statemenu.image;
    // The strip starts at 388 and is 60 high, ending exactly at the picture's bottom edge, 448.
    rect(0, 388, 512, 60, 0xff171b25);
    overlay_draw_key_glyph(img, kStateMenuWidth, kStateMenuHeight, 20, 398, 'A', 0xff6be06b);
    text(44, 402, "LOAD", 0xffe2e5eb);
    overlay_draw_key_glyph(img, kStateMenuWidth, kStateMenuHeight, 116, 398, 'X', 0xff5fa8ff);
    text(140, 402, "SAVE", 0xffe2e5eb);
    overlay_draw_key_glyph(img, kStateMenuWidth, kStateMenuHeight, 212, 398, 'B', 0xffff6b6b);
    text(236, 402, "BACK", 0xffe2e5eb);
    text(316, 402, "UP DOWN SLOT", 0xff7f8796);
    text(20, 422, "KEYS: ARROWS SLOT  X LOAD  S SAVE  ESC BACK  Q QUICK", 0xffb8bdc8);
    if (g_statemenu.status[0]) text(20, 436, g_statemenu.status, 0xffffd24d);
}

// Paints back to front, so the background fill must come first: it wipes the previous picture,
// including an old status line.
void statemenu_render() {
    rect(0, 0, kStateMenuWidth, kStateMenuHeight, 0xff0f1118);
    rect(0, 0, 512, 40, 0xff171b25);
    text(20, 12, "SAVE STATES", 0xffffd24d, 2);
    text(384, 16, "SELECT+R MENU", 0xffb8bdc8);
    // Loaded on demand, once after each opening; moving the cursor redraws without reading the
    // thumbnails again. The file times are read at every redraw.
    if (!g_statemenu.thumbs_loaded) statemenu_load_thumbnails();
    // The window of three rows keeps the cursor in the middle except at the ends. Cursor 5 shows
    // rows 5 to 7 counting from 1, cursor 0 shows 1 to 3, and cursor 12 gives 11, which is held to
    // 10 and shows 11 to 13. A change of kStateMenuRows must change the limit 10 too.
    int32_t first = g_statemenu.cursor - 1;
    if (first < 0) first = 0;
    if (first > 10) first = 10;
    char range[32];
    snprintf(range, sizeof range, "%02d-%02d / %02d", first + 1, first + 3, kStateMenuRows);
    text(20, 42, range, 0xff7f8796);
    // Rows start at 52, 164 and 276. Each is 106 high, so the last ends at 382, clear of the
    // legend at 388.
    for (int32_t i = 0; i < 3; i++) draw_row(first + i, 52 + 112 * i);
    draw_legend();
    g_statemenu.dirty = false;
}

// Hands out the menu's own buffer, not a copy: the next redraw overwrites it. A closed menu gives
// null and zero sizes.
int statemenu_get_image(const uint32_t** pixels, int32_t* w, int32_t* h) {
    if (!g_statemenu.open) {
        *pixels = nullptr;
        *w = *h = 0;
        return 0;
    }
    if (g_statemenu.dirty) statemenu_render();
    *pixels = g_statemenu.image;
    *w = kStateMenuWidth;
    *h = kStateMenuHeight;
    return 1;
}
