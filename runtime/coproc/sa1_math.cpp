// The arithmetic unit (multiply, divide, cumulative sum) and the
// variable-length bit reader.
#include "runtime/coproc/sa1_record.h"

namespace {

constexpr uint64_t kResultMask = (1ull << 40) - 1;

// The three bytes the port's window starts at.
uint32_t varlen_window(Sa1* sa1) {
    // Three bytes are enough: a bit offset of up to 7 plus 16 bits is 23.
    uint32_t v = sa1->r.varlen_address;
    return (uint32_t)sa1_rom_read(sa1, v) | (uint32_t)sa1_rom_read(sa1, (v + 1) & 0xFFFFFF) << 8 |
           (uint32_t)sa1_rom_read(sa1, (v + 2) & 0xFFFFFF) << 16;
}

}  // namespace

void sa1_math_run(Sa1* sa1) {
    Sa1Registers& r = sa1->r;
    if (r.sum_mode) {
        int64_t product = (int64_t)r.math_a * (int16_t)r.math_b;
        uint64_t sum = r.math_result + (uint64_t)product;
        // Any bit above the 40 kept sets the flag, and so does a sum below zero: 0 plus -1 leaves
        // forty ones.
        r.math_overflow = (sum & ~kResultMask) != 0;
        r.math_result = sum & kResultMask;
        r.math_b = 0;
    } else if (r.divide_mode) {
        int32_t a = r.math_a;
        int32_t b = r.math_b;
        if (b == 0) {
            r.math_result = 0;
        } else {
            int32_t rem = a % b;
            // The remainder is made non-negative: -7 / 2 gives remainder 1 and quotient -4, stored
            // as 0x1FFFC.
            if (rem < 0) rem += b;
            int32_t quotient = (a - rem) / b;
            r.math_result = (uint64_t)(uint32_t)rem << 16 | (uint16_t)quotient;
        }
        r.math_a = 0;
        r.math_b = 0;
    } else {
        int32_t product = (int32_t)r.math_a * (int16_t)r.math_b;
        // The product is not sign-extended, so bits 32-39 are clear.
        r.math_result = (uint32_t)product;
        r.math_b = 0;
    }
}

void sa1_varlen_advance(Sa1* sa1) {
    Sa1Registers& r = sa1->r;
    // At bit 6 with width 5 the sum is 11: one byte on, bit 3.
    uint32_t bits = r.varlen_bit + r.varlen_width;
    r.varlen_address = (r.varlen_address + (bits >> 3)) & 0xFFFFFF;
    r.varlen_bit = (uint8_t)(bits & 7);
}

uint8_t sa1_varlen_read(Sa1* sa1, bool high) {
    uint32_t w = varlen_window(sa1) >> sa1->r.varlen_bit;
    if (!high) return (uint8_t)w;
    // The window was taken before this advance, so the high byte still belongs to the old
    // position. The low byte must be read first.
    if (sa1->r.varlen_auto) sa1_varlen_advance(sa1);
    return (uint8_t)(w >> 8);
}
