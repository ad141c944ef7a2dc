// Growable byte buffer and whole-file reader.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/common/host_fatal.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

// Appends count bytes, growing the block when needed. src must not point into the buffer itself,
// because realloc may move it. Running out of memory is fatal.
void text_buffer_append(TextBuffer* buf, const void* src, uint64_t count) {
    if (count == 0) return;
    uint64_t new_length = buf->length + count;
    if (new_length < buf->length) host_fatal("memory allocation failed");
    if (new_length > buf->capacity) {
        // Growing by half keeps repeated small appends cheap, and the 8 gets an empty buffer
        // started: capacity goes 0, 8, 20, 38. A larger request gets exactly the size it needs.
        uint64_t grown = buf->capacity + buf->capacity / 2 + 8;
        if (grown < buf->capacity) grown = new_length;  // growth overflowed
        uint64_t capacity = new_length > grown ? new_length : grown;
        void* block = realloc(buf->data, (size_t)capacity);
        if (!block) host_fatal("memory allocation failed");
        buf->data = (uint8_t*)block;
        buf->capacity = capacity;
    }
    memcpy(buf->data + buf->length, src, (size_t)count);
    buf->length = new_length;
}

void text_buffer_free(TextBuffer* buf) {
    free(buf->data);
    // Cleared so that the buffer can be appended to again or freed twice.
    buf->data = nullptr;
    buf->length = 0;
    buf->capacity = 0;
}

char* text_read_file(const char* path, uint64_t max_size, uint64_t* out_length, std::string* error) {
    uint64_t size = 0;
    FILE* f = os_open_bounded_file(path, max_size, &size, error);
    if (!f) return nullptr;
    // One byte more for the terminator, so an empty file still yields a valid empty string.
    char* block = (char*)malloc((size_t)size + 1);
    if (!block) {
        if (error) *error = std::string("not enough memory to read ") + path;
        fclose(f);
        return nullptr;
    }
    uint64_t got = os_read_measured(f, path, (uint8_t*)block, size, error);
    fclose(f);
    // UINT64_MAX marks a failed read; other values are the byte count.
    if (got == UINT64_MAX) {
        free(block);
        return nullptr;
    }
    block[got] = '\0';
    if (out_length) *out_length = got;
    return block;
}

uint64_t text_bom_length(const char* text, uint64_t length) {
    return text && length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}
