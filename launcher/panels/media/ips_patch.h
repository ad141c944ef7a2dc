// IPS and IPS32 patches applied to a ROM image in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// No patched image may grow past this, whatever offsets a patch names.
constexpr size_t kIpsOutputLimit = 16u << 20;

// The source with every record of the patch applied, in *out. A patch that
// is not IPS ("PATCH" ... "EOF") or IPS32 ("IPS32" ... "EEOF"), that ends
// inside a record, or that writes past kIpsOutputLimit is refused: false,
// *out empty, and *reason (when asked) says why. A patch may end right after
// a record without its terminator; bytes after the terminator are ignored.
bool apply_ips_patch(const uint8_t* source, size_t source_size, const uint8_t* patch, size_t patch_size,
                     std::vector<uint8_t>* out, const char** reason = nullptr);
