/*
 * Saves or loads state through a caller's memory buffer, with one transfer function for both
 * directions.
 */
#include <cstring>

#include "runtime/machine/state_stream.h"

void savestate_stream_memory_transfer(StateStream* s, void* ptr, uint64_t length) {
    if (s->error) return;
    // With capacity 8 and pos 6, length 3 copies nothing; the error then stops later transfers
    // too.
    if (s->pos + length > s->capacity) {
        s->error = true;
        return;
    }
    if (s->writing) memcpy(s->buffer + s->pos, ptr, length);
    else memcpy(ptr, s->buffer + s->pos, length);
    s->pos += length;
}

StateStream state_stream_memory(uint8_t* buffer, uint64_t capacity, bool writing) {
    StateStream s{};
    s.transfer = savestate_stream_memory_transfer;
    s.buffer = buffer;
    s.capacity = capacity;
    s.writing = writing;
    return s;
}
