// A byte-vector stream for save-block tests, independent of the machine's
// own stream implementations.
#pragma once
#include <cstring>
#include <vector>

#include "runtime/common/state_stream.h"

// Writing appends to bytes and leaves pos alone; reading copies from pos and advances it. To read
// back what was written, move the bytes into a stream constructed for reading.
struct VectorStream {
    StateStream s{};
    std::vector<uint8_t> bytes;
    size_t pos = 0;

    // The cast is valid only while s is the first member, which the static_assert below enforces.
    static VectorStream* of(StateStream* s) { return reinterpret_cast<VectorStream*>(s); }
    static void transfer(StateStream* st, void* ptr, uint64_t length) {
        VectorStream* v = of(st);
        if (st->error) return;
        if (st->writing) {
            const uint8_t* p = (const uint8_t*)ptr;
            v->bytes.insert(v->bytes.end(), p, p + length);
        } else if (v->pos + length > v->bytes.size()) {
            st->error = true;
        } else {
            memcpy(ptr, v->bytes.data() + v->pos, length);
            v->pos += length;
        }
    }
    static bool peek(StateStream* st, uint64_t offset, void* dst, uint64_t length) {
        VectorStream* v = of(st);
        // Peeking fails on a writing stream and past the end; it neither moves pos nor sets error.
        if (st->writing || v->pos + offset + length > v->bytes.size()) return false;
        memcpy(dst, v->bytes.data() + v->pos + offset, length);
        return true;
    }
    explicit VectorStream(bool writing) {
        s.transfer = transfer;
        s.peek = peek;
        s.writing = writing;
    }
    VectorStream(const VectorStream&) = delete;
};
static_assert(offsetof(VectorStream, s) == 0, "the stream record comes first");
