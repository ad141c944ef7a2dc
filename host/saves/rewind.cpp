#include "host/saves/rewind.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_state.h"
#include "host/saves/savestate.h"
#include "host/saves/state_delta.h"
#include "runtime/common/os.h"

RewindRing g_rewind = [] {
    RewindRing r{};
    r.enabled = true;
    r.depth = 60;
    r.interval = 6;
    r.host_enabled = true;
    return r;
}();

static int32_t clamped_option(const char* name, int32_t low, int32_t high, int32_t fallback) {
    const char* value = host_option_lookup(name);
    if (!value) return fallback;
    long n = strtol(value, nullptr, 10);
    return n < low ? low : n > high ? high : (int32_t)n;
}

void rewind_set_host_settings(bool enabled, int32_t depth, int32_t interval) {
    g_rewind.host_enabled = enabled;
    if (depth > 0) g_rewind.host_depth = depth;
    if (interval > 0) g_rewind.host_interval = interval;
}

void rewind_init() {
    RewindRing& r = g_rewind;
    if (r.initialised) return;
    r.initialised = true;
    const char* off = host_option_lookup("REWIND");
    if (!r.host_enabled || (off && off[0] == '0')) {
        r.enabled = false;
        return;
    }
    r.depth = clamped_option("REWIND_DEPTH", 4, 240, r.host_depth < 1 ? 60 : r.host_depth);
    r.interval = clamped_option("REWIND_INTERVAL", 1, 60, r.host_interval < 1 ? 6 : r.host_interval);
    fprintf(stderr, "[snes_rewind] %d snapshots every %d frames (%.1fs of history)\n", r.depth, r.interval,
            r.depth * r.interval / 60.0);
}

static void release_blocks() {
    RewindRing& r = g_rewind;
    os_unmap(r.slots, r.block_size);
    os_unmap(r.steps, r.steps_size);
    r.slots = nullptr;
    r.newest = r.spare = r.steps = nullptr;
    r.block_size = r.steps_size = r.image_capacity = r.step_capacity = 0;
}

void rewind_clear() {
    RewindRing& r = g_rewind;
    r.head = r.count = r.interval_count = 0;
    r.newest_used = 0;
    r.state_size = 0;  // measured again: the loaded state may be larger
    r.pending_thumbnail = false;
    r.browsing = false;
    r.browse_offset = 0;
}

void rewind_free() {
    RewindRing& r = g_rewind;
    release_blocks();
    rewind_clear();
    r.initialised = false;
    r.enabled = true;
}

bool rewind_is_on() { return g_rewind.initialised && g_rewind.enabled; }

void rewind_capture_thumbnail(const uint32_t* pixels, int32_t width, int32_t height, int32_t pitch) {
    RewindRing& r = g_rewind;
    if (!rewind_is_on() || r.browsing || !pixels || width <= 0 || height <= 0) return;
    // Only the frame whose snapshot the next push keeps needs its picture.
    if (r.interval_count + 1 < r.interval) return;
    savestate_thumbnail_scale(pixels, width, height, pitch, r.thumbnail);
    r.pending_thumbnail = true;
}

// Room for an image of this size, with some to spare for title data that
// grows.
static uint64_t image_room(uint64_t state_size) {
    return (state_size + state_size / 8 + 4096 + 63) & ~(uint64_t)63;
}

// The slots, with their pictures, and the two whole images are written
// whole: one block of huge pages (one huge page for the default ring). A
// step is small and its slot's room large: small pages, so a slot takes
// only the pages its steps have filled, and the ring stops faulting once
// each slot has held its largest step.
static bool take_blocks() {
    RewindRing& r = g_rewind;
    uint64_t slots = ((uint64_t)r.depth * sizeof(RewindSlot) + 63) & ~(uint64_t)63;
    uint64_t capacity = image_room(r.state_size);
    // Each slot from a page start: a step under 4 KiB takes one page.
    uint64_t step = (state_delta_bound(capacity) + 4095) & ~(uint64_t)4095;
    uint64_t block_size = slots + 2 * capacity, steps_size = step * (uint64_t)r.depth;
    uint8_t* block = static_cast<uint8_t*>(os_map_zeroed(block_size, true));
    r.steps = static_cast<uint8_t*>(os_map_zeroed(steps_size, false));
    if (!block || !r.steps) {
        fprintf(stderr, "[snes_rewind] could not allocate %.1f MB for the ring; disabled\n",
                (block_size + steps_size) / 1048576.0);
        os_unmap(block, block_size);
        os_unmap(r.steps, steps_size);
        r.steps = nullptr;
        r.enabled = false;
        return false;
    }
    r.slots = reinterpret_cast<RewindSlot*>(block);
    r.block_size = block_size;
    r.steps_size = steps_size;
    r.image_capacity = capacity;
    r.step_capacity = step;
    r.newest = block + slots;
    r.spare = r.newest + capacity;
    for (int32_t i = 0; i < r.depth; i++) r.slots[i].step = r.steps + step * (uint64_t)i;
    return true;
}

static int32_t wrap(int32_t index, int32_t depth) { return ((index % depth) + depth) % depth; }

static void swap_images(uint64_t used) {
    RewindRing& r = g_rewind;
    uint8_t* older = r.newest;
    r.newest = r.spare;
    r.spare = older;
    r.newest_used = used;
}

// Measured once per history; the block is kept while the image fits it.
static bool measure_state() {
    RewindRing& r = g_rewind;
    if (r.state_size != 0) return true;
    r.state_size = savestate_save_memory(nullptr, 0);
    if (r.state_size == 0) return false;
    if (r.slots && image_room(r.state_size) > r.image_capacity) release_blocks();
    if (!r.slots)
        fprintf(stderr, "[snes_rewind] snapshot is %zu bytes; ring is %.1f MB at most\n", (size_t)r.state_size,
                r.depth * (double)r.state_size / 1048576.0);
    return true;
}

static void keep_picture(uint32_t* picture) {
    const uint32_t* thumb = g_rewind.thumbnail;
    for (int32_t y = 0; y < kRewindPictureHeight; y++) {
        const uint32_t* row = thumb + (y * kThumbHeight / kRewindPictureHeight) * kThumbWidth;
        for (int32_t x = 0; x < kRewindPictureWidth; x++)
            picture[y * kRewindPictureWidth + x] = row[x * kThumbWidth / kRewindPictureWidth];
    }
}

void rewind_push() {
    RewindRing& r = g_rewind;
    if (!rewind_is_on() || r.browsing) return;
    if (++r.interval_count < r.interval) return;
    r.interval_count = 0;
    if (!measure_state()) return;
    if (!r.slots && !take_blocks()) return;
    uint64_t used = savestate_save_memory(r.spare, r.image_capacity);
    if (used == 0) return;
    // The newest image becomes the step back from the new one.
    if (r.count > 0) {
        RewindSlot& previous = r.slots[wrap(r.head - 1, r.depth)];
        previous.step_used =
            state_delta_encode(r.spare, used, r.newest, r.newest_used, previous.step, r.step_capacity);
    }
    swap_images(used);
    RewindSlot& slot = r.slots[r.head];
    slot.step_used = 0;
    slot.has_thumbnail = r.pending_thumbnail;
    if (r.pending_thumbnail) keep_picture(slot.thumbnail);
    r.head = (r.head + 1) % r.depth;
    if (r.count < r.depth) r.count++;
}

bool rewind_begin_browse() {
    RewindRing& r = g_rewind;
    if (!rewind_is_on() || !r.slots || r.count < 2) return false;
    r.browsing = true;
    r.browse_offset = 0;
    return true;
}

bool rewind_is_browsing() { return g_rewind.browsing; }

void rewind_step(int32_t direction) {
    RewindRing& r = g_rewind;
    if (!r.browsing) return;
    int32_t offset = r.browse_offset + (direction < 0 ? 1 : -1);
    r.browse_offset = offset < 0 ? 0 : offset > r.count - 1 ? r.count - 1 : offset;
}

void rewind_cancel_browse() {
    g_rewind.browsing = false;
    g_rewind.browse_offset = 0;
}

// The selected slot's image, rebuilt in the spare image from the newest
// one step by step; its length, 0 when a step does not apply.
static uint64_t rebuild_image(int32_t offset) {
    RewindRing& r = g_rewind;
    uint64_t length = r.newest_used;
    memcpy(r.spare, r.newest, length);
    for (int32_t k = 1; k <= offset; k++) {
        const RewindSlot& slot = r.slots[wrap(r.head - 1 - k, r.depth)];
        if (!state_delta_apply(r.spare, &length, r.image_capacity, slot.step, slot.step_used)) return 0;
    }
    return length;
}

int32_t rewind_selected_frames_back() {
    const RewindRing& r = g_rewind;
    return r.browsing ? r.browse_offset * r.interval + r.interval_count : 0;
}

void rewind_selected_distance_text(char* out, size_t size) {
    double rate = g_sim_rate_hz > 0 ? g_sim_rate_hz : 60.0;
    int64_t tenths = (int64_t)(rewind_selected_frames_back() * 10.0 / rate + 0.5);
    snprintf(out, size, "%lld.%lld s", (long long)(tenths / 10), (long long)(tenths % 10));
}

bool rewind_commit_selected() {
    RewindRing& r = g_rewind;
    if (!r.browsing) return false;
    r.browsing = false;
    int32_t offset = r.browse_offset;
    if (!r.slots || offset < 0 || offset >= r.count) return false;
    uint64_t length = rebuild_image(offset);
    if (length == 0 || !savestate_load_memory(r.spare, length)) {
        fprintf(stderr, "[snes_rewind] snapshot %d refused; staying put\n", offset);
        return false;
    }
    swap_images(length);
    r.count -= offset;
    r.head = wrap(r.head - offset, r.depth);
    r.browse_offset = 0;
    r.interval_count = 0;
    return true;
}
