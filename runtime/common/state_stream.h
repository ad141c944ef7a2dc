// Serialisation streams every unit's save function receives. A transfer
// moves bytes out of memory when writing, into memory when reading; every
// failure sets the sticky error flag, after which transfers do nothing.
#pragma once
#include <cstdint>
#include <cstdio>

struct StateStream;
typedef void (*StateTransferFn)(StateStream* s, void* ptr, uint64_t length);
typedef bool (*StatePeekFn)(StateStream* s, uint64_t offset, void* dst, uint64_t length);

struct StateStream {
    StateTransferFn transfer;
    StatePeekFn peek;      // null for streams that cannot look ahead
    bool writing;
    bool error;
    // File stream.
    FILE* file;
    // Memory, size-counting and skip streams.
    uint8_t* buffer;
    uint64_t capacity;
    uint64_t pos;
    const void* mark_ptr;
    uint64_t mark_len;
    uint64_t* mark_out;
};

void savestate_stream_file_transfer(StateStream* s, void* ptr, uint64_t length);
void savestate_stream_memory_transfer(StateStream* s, void* ptr, uint64_t length);
bool savestate_stream_memory_peek(StateStream* s, uint64_t offset, void* dst, uint64_t length);
void savestate_stream_skip(StateStream* s, void* ptr, uint64_t length);

// Ready-made streams. A memory stream with a null buffer that writes only
// counts bytes (the size-counting stream).
StateStream state_stream_file(FILE* file, bool writing);
StateStream state_stream_memory(uint8_t* buffer, uint64_t capacity, bool writing);
StateStream state_stream_size_counter();
StateStream state_stream_skip(const uint8_t* buffer, uint64_t capacity);

// Convenience for fixed-size fields.
template <typename T>
inline void state_transfer(StateStream* s, T* value) { s->transfer(s, value, sizeof(T)); }
