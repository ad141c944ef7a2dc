// The in-game save-state menu ("SAVE STATES"): thirteen slots with their
// thumbnails, opened with Select+R; A loads, X saves, B closes. And the
// rewind filmstrip's picture.
#pragma once
#include <cstdint>

#include "host/saves/savestate_thumbnail.h"
#include "runtime/machine/framebuffer.h"

constexpr int kStateMenuRows = 13;
constexpr int32_t kStateMenuWidth = 512;
constexpr int32_t kStateMenuHeight = 448;
constexpr int32_t kStateMenuCaptureCapacity = 262144;
constexpr int32_t kFilmstripWidth = 512;
constexpr int32_t kFilmstripHeight = 176;

// Fills the buffer with the current game picture; false when there is none.
typedef bool (*StateMenuFrameCapture)(uint32_t* pixels, int32_t capacity, int32_t* w, int32_t* h);

struct StateMenu {
    bool open;
    int32_t cursor;  // 12 is the quick slot
    char status[48];
    uint32_t previous_pad;
    int32_t repeat_direction;
    uint32_t repeat_deadline;
    uint32_t image[kStateMenuWidth * kStateMenuHeight];
    bool dirty = true;
    uint32_t thumbs[kStateMenuRows][kThumbWidth * kThumbHeight];
    bool thumb_valid[kStateMenuRows];
    bool thumbs_loaded;
    uint32_t captured[kThumbWidth * kThumbHeight];
    bool captured_valid;
    // The last game picture, scaled into the captured thumbnail only when a
    // save or an opening menu needs it: the picture stays in the machine's
    // framebuffer until the next frame is drawn and offered here.
    FinishedFrame offered;
    StateMenuFrameCapture capture;
    uint32_t capture_buffer[kStateMenuCaptureCapacity];
};
extern StateMenu g_statemenu;

void statemenu_reset();
// 1 when this call opened the menu.
int statemenu_try_open(uint32_t pad);
bool statemenu_is_open();
void statemenu_close();
void statemenu_on_pad(uint32_t pad, uint32_t milliseconds);
void statemenu_on_key(int32_t key, bool repeat);
void statemenu_move_cursor(int32_t delta);
void statemenu_activate(int save);
int statemenu_save_slot(int slot);
// The thumbnail of a slot whose state was just written, from the last game
// picture (a slot that could not be written keeps its empty box).
void statemenu_write_thumbnail(int slot);
int statemenu_slot_exists(int slot);
void statemenu_set_frame_capture(StateMenuFrameCapture capture);
// The picture's rows lie pitch bytes apart; it is read when a save or the
// opening menu needs it, so it must stay as it is until the next one is offered.
void statemenu_capture_game_frame(const uint32_t* pixels, int32_t w, int32_t h, int32_t pitch);
void statemenu_scale_thumbnail(const uint32_t* pixels, int32_t w, int32_t h);
void statemenu_load_thumbnails();
int statemenu_get_image(const uint32_t** pixels, int32_t* w, int32_t* h);
void statemenu_render();

int rewind_render(const uint32_t** pixels, int32_t* w, int32_t* h);
void rewind_draw_border(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, int32_t thickness);
