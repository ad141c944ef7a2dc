// Reflected CRC-32 (polynomial 0xEDB88320), sliced by eight.
#include <cstring>

#include "runtime/common/hashes.h"

namespace {

struct Crc32Tables {
    uint32_t t[8][256];
    constexpr Crc32Tables() : t() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // One pass per bit, lowest first: a set bit shifted out folds in the polynomial.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[0][i] = c;
        }
        // Table k: a byte followed by k zero bytes.
        for (int k = 1; k < 8; ++k) {
            for (uint32_t i = 0; i < 256; ++i) {
                uint32_t prev = t[k - 1][i];
                t[k][i] = (prev >> 8) ^ t[0][prev & 0xFF];
            }
        }
    }
};

constexpr Crc32Tables kCrc32;

uint32_t load_le32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

}  // namespace

// Takes and returns the raw register, without the inversions, so a long input can be fed in pieces
// by passing each result to the next call.
uint32_t crc32_update(uint32_t reg, const void* bytes, uint64_t length) {
    const uint8_t* p = (const uint8_t*)bytes;
    const auto& t = kCrc32.t;
    while (length >= 8) {
        reg ^= load_le32(p);
        uint32_t hi = load_le32(p + 4);
        // The first of the eight bytes has seven more after it and so uses t[7]; the last has none
        // and uses t[0].
        reg = t[7][reg & 0xFF] ^ t[6][(reg >> 8) & 0xFF] ^ t[5][(reg >> 16) & 0xFF] ^ t[4][reg >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length-- > 0) reg = (reg >> 8) ^ t[0][(reg ^ *p++) & 0xFF];
    return reg;
}

// Inverts the register before and after the run; a length of 0 therefore gives 0.
uint32_t crc32_compute(const void* bytes, uint64_t length) {
    return ~crc32_update(0xFFFFFFFFu, bytes, length);
}
