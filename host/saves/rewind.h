// The rewind ring: every few frames an ordinary state image goes into the
// next of `depth` slots, with a 128 x 112 thumbnail; the player browses
// back through them and resumes from one.
#pragma once
#include <cstdint>

#include "host/saves/savestate_thumbnail.h"

struct RewindSlot {
    uint8_t* state;
    uint64_t used;
    uint64_t capacity;
    uint32_t thumbnail[kThumbWidth * kThumbHeight];
    bool has_thumbnail;
    bool valid;
};

struct RewindRing {
    bool enabled;
    bool initialised;
    RewindSlot* slots;
    uint8_t* images;  // every slot's image, one block taken at the first push
    uint64_t images_size;
    int32_t depth;
    int32_t interval;
    int32_t head;  // the next slot to write
    int32_t count;
    int32_t interval_count;
    uint64_t state_size;  // 0 until measured
    bool browsing;
    int32_t browse_offset;  // 0 = newest
    bool pending_thumbnail;
    uint32_t thumbnail[kThumbWidth * kThumbHeight];
    bool host_enabled;
    int32_t host_depth;     // 0 = not given
    int32_t host_interval;  // 0 = not given
};

extern RewindRing g_rewind;

void rewind_set_host_settings(bool enabled, int32_t depth, int32_t interval);
void rewind_init();
void rewind_free();
// After each frame, in this order. The picture's rows lie pitch bytes apart.
void rewind_capture_thumbnail(const uint32_t* pixels, int32_t width, int32_t height, int32_t pitch);
void rewind_push();
// False when the ring is off or holds fewer than 2 slots.
bool rewind_begin_browse();
bool rewind_is_browsing();
// Negative: one slot older; otherwise one newer; kept within the ring.
void rewind_step(int32_t direction);
void rewind_cancel_browse();
// Loads the selected slot and drops the newer ones; false when nothing loaded.
bool rewind_commit_selected();
