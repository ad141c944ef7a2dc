// File, memory, size-counting and skip streams. Every failure is sticky:
// once error is set no transfer moves a byte, and callers check it once.
#include "runtime/common/state_stream.h"

#include <cstring>

void savestate_stream_file_transfer(StateStream* s, void* ptr, uint64_t length) {
    if (s->error) return;
    if (!s->file) {
        s->error = true;
        return;
    }
    size_t moved = s->writing ? fwrite(ptr, 1, (size_t)length, s->file) : fread(ptr, 1, (size_t)length, s->file);
    if (moved < length) s->error = true;
}

void savestate_stream_memory_transfer(StateStream* s, void* ptr, uint64_t length) {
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
            if (s->writing) memcpy(s->buffer + s->pos, ptr, (size_t)length);
            else memcpy(ptr, s->buffer + s->pos, (size_t)length);
        }
    } else if (!s->writing) {
        s->error = true;
        return;
    }
    if (s->mark_out && ptr == s->mark_ptr && length == s->mark_len) *s->mark_out = s->pos;
    s->pos += length;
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

StateStream state_stream_size_counter() { return state_stream_memory(nullptr, 0, true); }

// The dry pass of a load: same block walk as the real read, including the
// look-ahead that tells old layouts apart, but nothing is copied.
StateStream state_stream_skip(const uint8_t* buffer, uint64_t capacity) {
    StateStream s = state_stream_memory(const_cast<uint8_t*>(buffer), capacity, false);
    s.transfer = savestate_stream_skip;
    return s;
}
