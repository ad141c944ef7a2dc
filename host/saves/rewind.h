// The rewind ring: every few frames a state image goes into the next of
// `depth` slots, with a picture of its frame; the player browses back
// through them and resumes from one. The newest slot's image is kept
// whole, every older one as the step back from its newer neighbour
// (state_delta.h), in blocks taken at the first push and reused.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/saves/savestate_thumbnail.h"

// A slot's picture is the size of a box of the filmstrip, which is all
// that ever shows it: the nearest pixels of the frame's thumbnail.
constexpr int32_t kRewindPictureWidth = 72;
constexpr int32_t kRewindPictureHeight = 63;

struct RewindSlot {
    uint8_t* step;  // from the next newer slot's image to this one's
    uint64_t step_used;
    uint32_t thumbnail[kRewindPictureWidth * kRewindPictureHeight];
    bool has_thumbnail;
};

struct RewindRing {
    bool enabled;
    bool initialised;
    RewindSlot* slots;  // null until the first push; the two images follow them
    uint64_t block_size;
    uint8_t* steps;  // every slot's step
    uint64_t steps_size;
    uint8_t* newest;  // the newest slot's image
    uint8_t* spare;   // the next capture, or an older image being rebuilt
    uint64_t newest_used;
    uint64_t image_capacity;
    uint64_t step_capacity;
    int32_t depth;
    int32_t interval;
    int32_t head;  // the next slot to write
    int32_t count;
    int32_t interval_count;
    uint64_t state_size;  // 0 until measured
    bool browsing;
    int32_t browse_offset;  // 0 = newest
    bool pending_thumbnail;
    uint32_t thumbnail[kThumbWidth * kThumbHeight];  // of the frame the next push keeps
    bool host_enabled;
    int32_t host_depth;     // 0 = not given
    int32_t host_interval;  // 0 = not given
};

extern RewindRing g_rewind;

void rewind_set_host_settings(bool enabled, int32_t depth, int32_t interval);
void rewind_init();
void rewind_free();
// Empties the ring (a load or a reset starts a new history) and keeps its
// memory for the next pushes.
void rewind_clear();
// After each frame, in this order. The picture's rows lie pitch bytes apart.
void rewind_capture_thumbnail(const uint32_t* pixels, int32_t width, int32_t height, int32_t pitch);
void rewind_push();
// The ring is set up and keeps snapshots.
bool rewind_is_on();
// False when the ring is off or holds fewer than 2 slots.
bool rewind_begin_browse();
bool rewind_is_browsing();
// Negative: one slot older; otherwise one newer; kept within the ring.
void rewind_step(int32_t direction);
void rewind_cancel_browse();
// How many frames before the frozen one the selected slot was taken.
int32_t rewind_selected_frames_back();
// That distance in seconds to a tenth, at the game's frame rate ("0.5 s"):
// the one figure the strip's label and the toast of going back both give.
void rewind_selected_distance_text(char* out, size_t size);
// Loads the selected slot and drops the newer ones; false when nothing loaded.
bool rewind_commit_selected();
