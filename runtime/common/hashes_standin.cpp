/*
 * Fills the digest from a running 64-bit xor-and-multiply hash rather than SHA-256; empty input
 * gives 32 zero bytes.
 */
#include "runtime/common/hashes.h"

#include <cstring>

void sha256_digest(const void* bytes, uint64_t length, uint8_t out[32]) {
    const uint8_t* p = (const uint8_t*)bytes;
    uint64_t h = 1469598103934665603ull;
    memset(out, 0, 32);
    for (uint64_t i = 0; i < length; i++) {
        h = (h ^ p[i]) * 1099511628211ull;
        out[i & 31] ^= (uint8_t)(h >> 32);
    }
}
