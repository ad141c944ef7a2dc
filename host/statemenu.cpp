// The save-state menu's state: opening on a fresh Select+R, pad and key
// input with auto-repeat, saving and loading the cursor's slot with its
// thumbnail.
#include "host/statemenu.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "host/osd.h"
#include "host/saves/battery_ram.h"
#include "host/saves/savestate.h"
#include "host/saves/savestate_envelope.h"
#include "runtime/machine/joypad.h"

// The one menu state, shared with the drawing code. Code that changes something visible sets
// dirty, and the next statemenu_get_image() then redraws.
StateMenu g_statemenu = {};

constexpr uint32_t kChord = kPadSelect | kPadR;

// The capture hook is installed from outside, so it is carried across the wipe. previous_pad
// becomes 0, so a chord still held through a reset counts as fresh at the next
// statemenu_try_open().
void statemenu_reset() {
    StateMenuFrameCapture capture = g_statemenu.capture;
    memset(static_cast<void*>(&g_statemenu), 0, sizeof g_statemenu);
    g_statemenu.dirty = true;
    g_statemenu.capture = capture;
}

static void set_status(const char* text) {
    snprintf(g_statemenu.status, sizeof g_statemenu.status, "%s", text);
    g_statemenu.dirty = true;
}

// The captured thumbnail as it follows the game picture while the menu is closed.
static void scale_offered_frame() {
    FinishedFrame& f = g_statemenu.offered;
    if (!f.pixels) return;
    savestate_thumbnail_scale(f.pixels, f.width, f.height, f.pitch, g_statemenu.captured);
    g_statemenu.captured_valid = true;
    // Dropping the offer means its pixels are read once at most; later callers keep using the
    // scaled copy in captured.
    f = FinishedFrame{};
}

// previous_pad is recorded even when nothing opens, because freshness is judged against the last
// call. Holding Select and then adding R opens the menu; the next call with both still down does
// not.
int statemenu_try_open(uint32_t pad) {
    uint32_t previous = g_statemenu.previous_pad;
    g_statemenu.previous_pad = pad;
    if (g_statemenu.open || (pad & kChord) != kChord || (previous & kChord) == kChord) return 0;
    scale_offered_frame();
    g_statemenu.open = true;
    g_statemenu.status[0] = 0;
    // The first render after opening reads the thumbnails from disk again.
    g_statemenu.thumbs_loaded = false;
    g_statemenu.repeat_direction = 0;
    g_statemenu.dirty = true;
    return 1;
}

bool statemenu_is_open() { return g_statemenu.open; }

// previous_pad is left alone, so a chord that closed the menu still counts as held and does not
// reopen it at once.
void statemenu_close() {
    g_statemenu.status[0] = 0;
    g_statemenu.open = false;
    g_statemenu.repeat_direction = 0;
    g_statemenu.dirty = true;
}

void statemenu_move_cursor(int32_t delta) {
    // The remainder keeps the sign of the sum: from row 0, a delta of -1 gives -1, and adding 13
    // gives row 12. It lies between -12 and 12, so one addition is enough.
    int32_t c = (g_statemenu.cursor + delta) % kStateMenuRows;
    g_statemenu.cursor = c < 0 ? c + kStateMenuRows : c;
    g_statemenu.status[0] = 0;
    g_statemenu.dirty = true;
}

// Tests buttons in order of precedence: close, then A, then X, then the cursor. One call therefore
// does one thing, even when several buttons go down together.
void statemenu_on_pad(uint32_t pad, uint32_t now) {
    uint32_t pressed = pad & ~g_statemenu.previous_pad;
    g_statemenu.previous_pad = pad;
    if (!g_statemenu.open) return;
    // One chord button must be newly pressed while both are down, so the chord that opened the
    // menu does not close it while it stays held.
    if (((pressed & kChord) && (pad & kChord) == kChord) || (pressed & kPadB)) {
        statemenu_close();
        return;
    }
    if (pressed & kPadA) {
        statemenu_activate(0);
        return;
    }
    if (pressed & kPadX) {
        statemenu_activate(1);
        return;
    }
    // Down wins when both directions are held.
    int32_t direction = (pad & kPadDown) ? 1 : (pad & kPadUp) ? -1 : 0;
    if (!direction) {
        g_statemenu.repeat_direction = 0;
        return;
    }
    // A new direction moves at once, and then waits 350 ms before repeating every 90 ms. Pressed
    // at 1000, it moves at 1000, 1350 and 1440 if called at those times. The signed difference
    // keeps the comparison right when the millisecond counter wraps.
    if (direction != g_statemenu.repeat_direction) {
        g_statemenu.repeat_direction = direction;
        g_statemenu.repeat_deadline = now + 350;
    } else if ((int32_t)(now - g_statemenu.repeat_deadline) >= 0) {
        // Counting from now, not from the old deadline, makes a late call give one step instead of
        // a burst.
        g_statemenu.repeat_deadline = now + 90;
    } else {
        return;
    }
    statemenu_move_cursor(direction);
}

// Slot keys only place the cursor; they neither save nor load. The keys 1 to 9 give rows 0 to 8,
// and 0, - and = follow as rows 9, 10 and 11.
void statemenu_on_key(int32_t key, bool repeat) {
    if (!g_statemenu.open || repeat) return;
    int32_t slot = -1;
    if (key == 27 || key == 8) {
        statemenu_close();
        return;
    }
    if (key >= '1' && key <= '9') slot = key - '1';
    else if (key == '0') slot = 9;
    else if (key == '-') slot = 10;
    else if (key == '=') slot = 11;
    else if (key == 'q') slot = kSavestateQuickSlot;
    if (slot < 0) return;
    g_statemenu.cursor = slot;
    g_statemenu.status[0] = 0;
    g_statemenu.dirty = true;
}

// An empty file counts as no state. The contents are not checked here, so a load can still be
// refused.
int statemenu_slot_exists(int slot) {
    char path[256];
    struct stat st;
    return savestate_slot_path(slot, path, sizeof path) && stat(path, &st) == 0 && st.st_size > 0;
}

void statemenu_scale_thumbnail(const uint32_t* pixels, int32_t w, int32_t h) {
    savestate_thumbnail_scale(pixels, w, h, w * 4, g_statemenu.captured);
    g_statemenu.captured_valid = true;
    // An older offer is dropped so that scale_offered_frame() cannot later replace this picture.
    g_statemenu.offered = FinishedFrame{};
}

void statemenu_capture_game_frame(const uint32_t* pixels, int32_t w, int32_t h, int32_t pitch) {
    // While the menu is open, offers are ignored, so the thumbnail keeps showing the game as it
    // was on opening.
    if (g_statemenu.open || !pixels || w < 1 || h < 1) return;
    g_statemenu.offered = FinishedFrame{pixels, w, h, pitch};
}

void statemenu_set_frame_capture(StateMenuFrameCapture capture) { g_statemenu.capture = capture; }

void statemenu_load_thumbnails() {
    for (int slot = 0; slot < kStateMenuRows; slot++) {
        char path[256];
        g_statemenu.thumb_valid[slot] =
            savestate_slot_path(slot, path, sizeof path) && savestate_thumbnail_read(path, g_statemenu.thumbs[slot]);
    }
    g_statemenu.thumbs_loaded = true;
}

// The thumbnail goes to the same path as the state, so the state must be written first. The result
// reports the state alone.
int statemenu_save_slot(int slot) {
    host_make_save_dirs();
    char path[256];
    if (!savestate_slot_path(slot, path, sizeof path) || !savestate_save_file(path)) return 0;
    statemenu_write_thumbnail(slot);
    return 1;
}

void statemenu_write_thumbnail(int slot) {
    char path[256];
    if (slot > kSavestateQuickSlot || !savestate_slot_path(slot, path, sizeof path)) return;
    // The offered frame is scaled first as a fallback; a picture from the capture hook then
    // replaces it if its size is usable.
    scale_offered_frame();
    if (g_statemenu.capture) {
        int32_t w = 0, h = 0;
        // The reported size is checked before the buffer is read. 512 x 512 is exactly the
        // capacity, and the 64-bit product cannot overflow.
        if (g_statemenu.capture(g_statemenu.capture_buffer, kStateMenuCaptureCapacity, &w, &h) && w > 0 && h > 0 &&
            (int64_t)w * h <= kStateMenuCaptureCapacity)
            statemenu_scale_thumbnail(g_statemenu.capture_buffer, w, h);
    }
    if (g_statemenu.captured_valid) savestate_thumbnail_write(path, g_statemenu.captured);
    // Reading back from disk makes the boxes show what the files really hold.
    statemenu_load_thumbnails();
    g_statemenu.dirty = true;
}

// Saves when save is nonzero, otherwise loads. A successful load closes the menu; every other
// outcome leaves it open with a status line.
void statemenu_activate(int save) {
    int slot = g_statemenu.cursor;
    bool quick = slot == kSavestateQuickSlot;
    char text[48];
    host_make_save_dirs();
    char path[256];
    bool have_path = savestate_slot_path(slot, path, sizeof path);
    if (save) {
        if (statemenu_save_slot(slot)) {
            // The quick texts have no conversion, so the extra slot argument is ignored there.
            // Slots are shown counting from 1.
            snprintf(text, sizeof text, quick ? "QUICK STATE SAVED" : "SAVED SLOT %02d", slot + 1);
            if (quick) osd_show_toast("Quick state saved", 2000);
            else osd_toast_slot_saved(slot + 1);
        } else {
            snprintf(text, sizeof text, quick ? "QUICK SAVE FAILED" : "SAVE FAILED: SLOT %02d", slot + 1);
        }
        set_status(text);
        return;
    }
    // Checked before loading so that an empty slot is reported as empty and not as a failed load.
    if (!statemenu_slot_exists(slot)) {
        snprintf(text, sizeof text, quick ? "QUICK SLOT IS EMPTY" : "SLOT %02d IS EMPTY", slot + 1);
        set_status(text);
        if (quick) osd_show_toast("Quick slot is empty", 2000);
        else osd_toast_slot_empty(slot + 1);
        return;
    }
    if (have_path && savestate_load_file(path)) {
        if (quick) osd_show_toast("Quick state loaded", 2000);
        else osd_toast_slot_loaded(slot + 1);
        statemenu_close();
        return;
    }
    snprintf(text, sizeof text, quick ? "QUICK LOAD FAILED" : "LOAD FAILED: SLOT %02d", slot + 1);
    set_status(text);
    // The reason is the player's too, under the menu's short status.
    if (quick) osd_toast_quick_load_failed(savestate_refusal_reason());
    else osd_toast_slot_load_failed(slot + 1, savestate_refusal_reason());
}
