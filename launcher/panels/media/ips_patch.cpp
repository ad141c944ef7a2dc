#include "launcher/panels/media/ips_patch.h"

#include <cstring>

namespace {

uint32_t read_be(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; i++) value = value << 8 | p[i];
    return value;
}

bool refuse(std::vector<uint8_t>* out, const char** reason, const char* why) {
    if (out) {
        out->clear();
        out->shrink_to_fit();
    }
    if (reason) *reason = why;
    return false;
}

}  // namespace

bool apply_ips_patch(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                     std::vector<uint8_t>* out, const char** reason) {
    if (!out) return refuse(out, reason, "no output");
    if ((!source && source_size) || !patch || patch_size <= 4) return refuse(out, reason, "no patch data");
    const bool ips32 = std::memcmp(patch, "IPS32", 5) == 0;
    if (!ips32 && std::memcmp(patch, "PATCH", 5) != 0) return refuse(out, reason, "not an IPS or IPS32 patch");
    const int offset_bytes = ips32 ? 4 : 3;
    const char* terminator = ips32 ? "EEOF" : "EOF";
    const size_t terminator_bytes = ips32 ? 4 : 3;
    if (patch_size < 5 + terminator_bytes) return refuse(out, reason, "the patch is too short");
    if (source_size > kIpsOutputLimit) return refuse(out, reason, "the ROM is larger than 16 MiB");

    out->assign(source, source + source_size);
    size_t at = 5;
    for (;;) {
        const size_t left = patch_size - at;
        if (left >= terminator_bytes && std::memcmp(patch + at, terminator, terminator_bytes) == 0) return true;
        // Some patchers stop after the last record: too little left for an
        // offset ends the patch as the terminator would.
        if (left < (size_t)offset_bytes) return true;
        if (left < (size_t)offset_bytes + 2) return refuse(out, reason, "the patch ends inside a record");
        const size_t offset = read_be(patch + at, offset_bytes);
        size_t length = read_be(patch + at + offset_bytes, 2);
        at += offset_bytes + 2;
        const uint8_t* data = nullptr;
        int fill = -1;
        if (length > 0) {
            if (patch_size - at < length) return refuse(out, reason, "the patch ends inside a record");
            data = patch + at;
            at += length;
        } else {
            if (patch_size - at < 3) return refuse(out, reason, "the patch ends inside a record");
            length = read_be(patch + at, 2);
            fill = patch[at + 2];
            at += 3;
        }
        // offset and length are below 2^32 and 2^16: their sum cannot wrap.
        const size_t end = offset + length;
        if (end > kIpsOutputLimit) return refuse(out, reason, "a record writes past 16 MiB");
        if (end > out->size()) out->resize(end, 0);
        if (length == 0) continue;
        if (data)
            std::memcpy(out->data() + offset, data, length);
        else
            std::memset(out->data() + offset, fill, length);
    }
}
