#include "launcher/panels/media/ips_patch.h"

#include <cstring>

namespace {

uint32_t read_be(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; i++) value = value << 8 | p[i];
    return value;
}

bool refuse(std::vector<uint8_t>* out, const char** reason, const char* why) {
    if (out) out->clear();
    if (reason) *reason = why;
    return false;
}

struct IpsRecord {
    size_t offset, length;
    const uint8_t* data;  // null for a run of one byte
    uint8_t fill;
};

// The record at *at, which moves past it; false with the reason when the
// patch ends inside it. A patch that ends (terminator or too few bytes for
// an offset) leaves *done set.
bool next_record(const uint8_t* patch, size_t patch_size, bool ips32, size_t* at, IpsRecord* record, bool* done,
                 const char** why) {
    const int offset_bytes = ips32 ? 4 : 3;
    const char* terminator = ips32 ? "EEOF" : "EOF";
    const size_t terminator_bytes = ips32 ? 4 : 3;
    const size_t left = patch_size - *at;
    *done = false;
    if (left >= terminator_bytes && std::memcmp(patch + *at, terminator, terminator_bytes) == 0) {
        *done = true;
        return true;
    }
    // Some patchers stop after the last record: too little left for an
    // offset ends the patch as the terminator would.
    if (left < (size_t)offset_bytes) {
        *done = true;
        return true;
    }
    *why = "the patch ends inside a record";
    if (left < (size_t)offset_bytes + 2) return false;
    record->offset = read_be(patch + *at, offset_bytes);
    record->length = read_be(patch + *at + offset_bytes, 2);
    *at += offset_bytes + 2;
    record->data = nullptr;
    record->fill = 0;
    if (record->length > 0) {
        if (patch_size - *at < record->length) return false;
        record->data = patch + *at;
        *at += record->length;
    } else {
        if (patch_size - *at < 3) return false;
        record->length = read_be(patch + *at, 2);
        record->fill = patch[*at + 2];
        *at += 3;
    }
    // offset and length are below 2^32 and 2^16: their sum cannot wrap.
    *why = "a record writes past 16 MiB";
    return record->offset + record->length <= kIpsOutputLimit;
}

}  // namespace

bool apply_ips_patch(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                     std::vector<uint8_t>* out, const char** reason) {
    if (!out) return refuse(out, reason, "no output");
    if ((!source && source_size) || !patch || patch_size <= 4) return refuse(out, reason, "no patch data");
    const bool ips32 = std::memcmp(patch, "IPS32", 5) == 0;
    if (!ips32 && std::memcmp(patch, "PATCH", 5) != 0) return refuse(out, reason, "not an IPS or IPS32 patch");
    if (patch_size < 5 + (ips32 ? 4u : 3u)) return refuse(out, reason, "the patch is too short");
    if (source_size > kIpsOutputLimit) return refuse(out, reason, "the ROM is larger than 16 MiB");

    // A first pass proves the whole patch and finds the output's length, so
    // a refused patch builds nothing and the output grows (and is zeroed)
    // once, not once per record.
    size_t size = source_size;
    IpsRecord record;
    bool done = false;
    const char* why = nullptr;
    for (size_t at = 5;;) {
        if (!next_record(patch, patch_size, ips32, &at, &record, &done, &why)) return refuse(out, reason, why);
        if (done) break;
        if (record.offset + record.length > size) size = record.offset + record.length;
    }
    out->assign(source, source + source_size);
    out->resize(size, 0);
    for (size_t at = 5;;) {
        next_record(patch, patch_size, ips32, &at, &record, &done, &why);
        if (done) return true;
        if (record.data)
            std::memcpy(out->data() + record.offset, record.data, record.length);
        else
            std::memset(out->data() + record.offset, record.fill, record.length);
    }
}
