// File, memory, size-counting and skip streams. Every failure is sticky:
// once error is set no transfer moves a byte, and callers check it once.
#include "runtime/common/state_stream.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void savestate_stream_file_transfer(StateStream* s, void* ptr, uint64_t length) {
    if (s->error) return;
    if (!s->file) {
        s->error = true;
        return;
    }
    size_t moved = s->writing ? fwrite(ptr, 1, (size_t)length, s->file) : fread(ptr, 1, (size_t)length, s->file);
    if (moved < length) s->error = true;
}

// Large blocks go past the caches with streaming stores: no line is read in
// before it is overwritten and the machine's own data stays cached.
static void copy_past_caches(uint8_t* dst, const uint8_t* src, size_t length) {
#if defined(__SSE2__)
    if (length >= 4096) {
        size_t head = (16 - ((uintptr_t)dst & 15)) & 15;
        memcpy(dst, src, head);
        size_t i = head;
        for (; i + 64 <= length; i += 64) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
        }
        memcpy(dst + i, src + i, length - i);
        _mm_sfence();
        return;
    }
#endif
    memcpy(dst, src, length);
}

static void memory_transfer(StateStream* s, void* ptr, uint64_t length, bool past_caches) {
    if (s->error) return;
    if (s->pos + length < s->pos) {
        s->error = true;
        return;
    }
    if (s->buffer) {
        if (s->pos + length > s->capacity) {
            s->error = true;
            return;
        }
        if (length > 0) {
            if (!s->writing) {
                memcpy(ptr, s->buffer + s->pos, (size_t)length);
            } else if (past_caches) {
                copy_past_caches(s->buffer + s->pos, static_cast<const uint8_t*>(ptr), (size_t)length);
            } else {
                memcpy(s->buffer + s->pos, ptr, (size_t)length);
            }
        }
    } else if (!s->writing) {
        s->error = true;
        return;
    }
    if (s->mark_out && ptr == s->mark_ptr && length == s->mark_len) *s->mark_out = s->pos;
    s->pos += length;
}

void savestate_stream_memory_transfer(StateStream* s, void* ptr, uint64_t length) {
    memory_transfer(s, ptr, length, false);
}

static void memory_transfer_past_caches(StateStream* s, void* ptr, uint64_t length) {
    memory_transfer(s, ptr, length, true);
}

bool savestate_stream_memory_peek(StateStream* s, uint64_t offset, void* dst, uint64_t length) {
    if (s->writing || s->error || !s->buffer || s->pos > s->capacity) return false;
    uint64_t left = s->capacity - s->pos;
    if (offset > left || length > left - offset) return false;
    if (length > 0) memcpy(dst, s->buffer + s->pos + offset, (size_t)length);
    return true;
}

void savestate_stream_skip(StateStream* s, void*, uint64_t length) {
    if (s->error) return;
    if (s->pos > s->capacity || s->capacity - s->pos < length) {
        s->error = true;
        return;
    }
    s->pos += length;
}

StateStream state_stream_file(FILE* file, bool writing) {
    StateStream s = {};
    s.transfer = savestate_stream_file_transfer;
    s.writing = writing;
    s.file = file;
    return s;
}

StateStream state_stream_memory(uint8_t* buffer, uint64_t capacity, bool writing) {
    StateStream s = {};
    s.transfer = savestate_stream_memory_transfer;
    s.peek = savestate_stream_memory_peek;
    s.writing = writing;
    s.buffer = buffer;
    s.capacity = capacity;
    return s;
}

StateStream state_stream_memory_past_caches(uint8_t* buffer, uint64_t capacity) {
    StateStream s = state_stream_memory(buffer, capacity, true);
    s.transfer = memory_transfer_past_caches;
    return s;
}

StateStream state_stream_size_counter() { return state_stream_memory(nullptr, 0, true); }

// The dry pass of a load: same block walk as the real read, including the
// look-ahead that tells old layouts apart, but nothing is copied.
StateStream state_stream_skip(const uint8_t* buffer, uint64_t capacity) {
    StateStream s = state_stream_memory(const_cast<uint8_t*>(buffer), capacity, false);
    s.transfer = savestate_stream_skip;
    return s;
}
