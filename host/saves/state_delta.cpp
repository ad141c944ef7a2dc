#include "host/saves/state_delta.h"

#include <cstring>

#include "runtime/common/little_endian.h"

static uint64_t word_at(const uint8_t* p, uint64_t at) {
    uint64_t w;
    memcpy(&w, p + at, sizeof w);
    return w;
}

static bool words_equal(const uint8_t* a, const uint8_t* b, uint64_t at) { return word_at(a, at) == word_at(b, at); }

// Most of an image is what it was: equal stretches are passed 64 bytes at
// a time.
static uint64_t skip_equal(const uint8_t* a, const uint8_t* b, uint64_t at, uint64_t end) {
    for (; at + 64 <= end; at += 64) {
        uint64_t differ = 0;
        for (uint64_t k = 0; k < 64; k += 8) differ |= word_at(a, at + k) ^ word_at(b, at + k);
        if (differ) break;
    }
    while (at < end && words_equal(a, b, at)) at += 8;
    return at;
}

// False when the record would not fit in the room.
static bool append_record(uint8_t* out, uint64_t room, uint64_t* used, uint64_t skip, const uint8_t* bytes,
                          uint64_t length) {
    if (room - *used < 8 || room - *used - 8 < length) return false;
    put_u32(out + *used, (uint32_t)skip);
    put_u32(out + *used + 4, (uint32_t)length);
    memcpy(out + *used + 8, bytes, length);
    *used += 8 + length;
    return true;
}

uint64_t state_delta_encode(const uint8_t* newer, uint64_t newer_length, const uint8_t* older,
                            uint64_t older_length, uint8_t* out, uint64_t room) {
    if (older_length > UINT32_MAX || room < state_delta_bound(older_length)) return 0;
    // Past the bound, the whole older image is the smaller step.
    uint64_t limit = state_delta_bound(older_length);
    put_u64(out, older_length);
    uint64_t used = 8;
    uint64_t common = (newer_length < older_length ? newer_length : older_length) & ~(uint64_t)7;
    uint64_t kept_from = 0;  // where the last record ended
    uint64_t at = 0;
    bool fits = true;
    while (fits && at < common) {
        at = skip_equal(newer, older, at, common);
        if (at == common) break;
        uint64_t start = at;
        // One equal word costs what a record's head does: only two end a run.
        while (at < common && (!words_equal(newer, older, at) ||
                               (at + 8 < common && !words_equal(newer, older, at + 8))))
            at += 8;
        fits = append_record(out, limit, &used, start - kept_from, older + start, at - start);
        kept_from = at;
    }
    // The bytes past the last whole common word are always carried.
    if (fits && older_length > common)
        fits = append_record(out, limit, &used, common - kept_from, older + common, older_length - common);
    if (fits) return used;
    used = 8;
    append_record(out, limit, &used, 0, older, older_length);
    return used;
}

bool state_delta_apply(uint8_t* image, uint64_t* length, uint64_t capacity, const uint8_t* step,
                       uint64_t step_length) {
    if (step_length < 8) return false;
    uint64_t older_length = get_u64(step);
    if (older_length > capacity) return false;
    // Kept bytes come from the newer image, so they end where it ends.
    uint64_t kept_end = *length < older_length ? *length : older_length;
    uint64_t pos = 0, at = 8;
    while (at < step_length) {
        if (step_length - at < 8) return false;
        uint64_t skip = get_u32(step + at), bytes = get_u32(step + at + 4);
        at += 8;
        if (bytes > step_length - at || (skip != 0 && pos + skip > kept_end)) return false;
        pos += skip;
        if (bytes > older_length - pos) return false;
        memcpy(image + pos, step + at, bytes);
        at += bytes;
        pos += bytes;
    }
    if (pos < older_length && older_length > *length) return false;
    *length = older_length;
    return true;
}
