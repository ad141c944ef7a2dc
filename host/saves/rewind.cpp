#include "host/saves/rewind.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_state.h"
#include "host/saves/savestate.h"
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
    // The slots carry their thumbnails (57 KB each), so they come from the
    // same kind of block as the images.
    r.slots = static_cast<RewindSlot*>(os_map_zeroed((size_t)r.depth * sizeof(RewindSlot)));
    if (!r.slots) {
        fprintf(stderr, "[snes_rewind] could not allocate %d slots; disabled\n", r.depth);
        r.enabled = false;
        return;
    }
    fprintf(stderr, "[snes_rewind] %d snapshots every %d frames (%.1fs of history)\n", r.depth, r.interval,
            r.depth * r.interval / 60.0);
}

void rewind_free() {
    RewindRing& r = g_rewind;
    os_unmap(r.slots, (size_t)r.depth * sizeof(RewindSlot));
    os_unmap(r.images, r.images_size);
    r.slots = nullptr;
    r.images = nullptr;
    r.images_size = 0;
    r.head = r.count = r.interval_count = 0;
    r.state_size = 0;
    r.pending_thumbnail = false;
    r.browsing = false;
    r.browse_offset = 0;
    r.initialised = false;
    r.enabled = true;
}

static bool ring_usable() { return g_rewind.enabled && g_rewind.slots; }

void rewind_capture_thumbnail(const uint32_t* pixels, int32_t width, int32_t height, int32_t pitch) {
    RewindRing& r = g_rewind;
    if (!ring_usable() || r.browsing || !pixels || width <= 0 || height <= 0) return;
    // Only the frame whose snapshot the next push keeps needs its picture.
    if (r.interval_count + 1 < r.interval) return;
    savestate_thumbnail_scale(pixels, width, height, pitch, r.thumbnail);
    r.pending_thumbnail = true;
}

// One block for every slot's image: filling the ring while the game runs
// then takes a handful of page faults, not one per small page.
static bool take_image_block() {
    RewindRing& r = g_rewind;
    uint64_t capacity = r.state_size + r.state_size / 8 + 4096;
    capacity = (capacity + 63) & ~(uint64_t)63;
    uint64_t size = capacity * (uint64_t)r.depth;
    r.images = static_cast<uint8_t*>(os_map_zeroed(size));
    if (!r.images) {
        fprintf(stderr, "[snes_rewind] could not allocate %.1f MB for the ring; disabled\n", size / 1048576.0);
        r.enabled = false;
        return false;
    }
    r.images_size = size;
    for (int32_t i = 0; i < r.depth; i++) {
        r.slots[i].state = r.images + capacity * (uint64_t)i;
        r.slots[i].capacity = capacity;
    }
    return true;
}

void rewind_push() {
    RewindRing& r = g_rewind;
    if (!ring_usable() || r.browsing) return;
    if (++r.interval_count < r.interval) return;
    r.interval_count = 0;
    if (r.state_size == 0) {
        r.state_size = savestate_save_memory(nullptr, 0);
        if (r.state_size == 0) return;
        fprintf(stderr, "[snes_rewind] snapshot is %zu bytes; ring is %.1f MB\n", (size_t)r.state_size,
                r.depth * (double)r.state_size / 1048576.0);
    }
    if (!r.images && !take_image_block()) return;
    RewindSlot& slot = r.slots[r.head];
    uint64_t used = savestate_save_ring_image(slot.state, slot.capacity);
    if (used == 0) {
        slot.valid = false;
        return;
    }
    slot.used = used;
    slot.valid = true;
    slot.has_thumbnail = r.pending_thumbnail;
    if (r.pending_thumbnail) memcpy(slot.thumbnail, r.thumbnail, sizeof slot.thumbnail);
    r.head = (r.head + 1) % r.depth;
    if (r.count < r.depth) r.count++;
}

bool rewind_begin_browse() {
    RewindRing& r = g_rewind;
    if (!ring_usable() || r.count < 2) return false;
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

static int32_t wrap(int32_t index, int32_t depth) { return ((index % depth) + depth) % depth; }

bool rewind_commit_selected() {
    RewindRing& r = g_rewind;
    if (!r.browsing) return false;
    r.browsing = false;
    int32_t offset = r.browse_offset;
    if (!r.slots || offset < 0 || offset >= r.count) return false;
    RewindSlot& slot = r.slots[wrap(r.head - offset - 1, r.depth)];
    if (!slot.valid) return false;
    if (!savestate_load_memory(slot.state, slot.used)) {
        fprintf(stderr, "[snes_rewind] snapshot %d refused; staying put\n", offset);
        return false;
    }
    r.count -= offset;
    r.head = wrap(r.head - offset, r.depth);
    r.browse_offset = 0;
    r.interval_count = 0;
    return true;
}
