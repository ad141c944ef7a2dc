// Hand-encoded uPD77C25 words and firmware images for the DSP-1 tests: no
// real firmware is ever used by them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/coproc/dsp1.h"
#include "runtime/coproc/dsp1_record.h"

namespace dsp1_test {

// Register numbers of the source and destination fields.
enum Source { kSrcTrb, kSrcA, kSrcB, kSrcTr, kSrcDp, kSrcRp, kSrcRom, kSrcSgn, kSrcDrRequest, kSrcDr, kSrcSr,
              kSrcSim, kSrcSil, kSrcK, kSrcL, kSrcMem };
// Each value is the 4-bit field code given by its position, as in Source, so entries must not be
// reordered. kDstSr, for instance, is 7.
enum Destination { kDstNone, kDstA, kDstB, kDstTr, kDstDp, kDstRp, kDstDr, kDstSr, kDstSol, kDstSom, kDstK,
                   kDstKlr, kDstKlm, kDstL, kDstTrb, kDstMem };
enum PSelect { kPRam, kPIdb, kPM, kPN };

// The defaults encode an operation with function 0 that moves nothing, so a test sets only the
// fields it needs.
struct Alu {
    uint32_t pselect = kPIdb, function = 0, use_b = 0, dp_change = 0, dp_xor = 0, rp_decrement = 0;
    uint32_t source = 0, destination = 0;
};

// The top two bits stay 00. Fields are not masked here, so a value too wide for its field would
// spill into the one above it.
inline uint32_t op(const Alu& a) {
    return a.pselect << 20 | a.function << 16 | a.use_b << 15 | a.dp_change << 13 | a.dp_xor << 9 |
           a.rp_decrement << 8 | a.source << 4 | a.destination;
}
inline uint32_t rt(const Alu& a) { return 1u << 22 | op(a); }
inline uint32_t move(uint32_t source, uint32_t destination) {
    Alu a;
    a.source = source;
    a.destination = destination;
    return op(a);
}
// jp(kJumpRqmSet, 2) is 0x800000 | 0x17C000 | 0x8 = 0x97C008. The target is cut to 11 bits.
inline uint32_t jp(uint32_t code, uint32_t target) { return 2u << 22 | code << 13 | (target & 0x7FF) << 2; }
// ld(0x0400, kDstSr) is 0xC00000 | 0x10000 | 7 = 0xC10007.
inline uint32_t ld(uint32_t value, uint32_t destination) { return 3u << 22 | (value & 0xFFFF) << 6 | destination; }

constexpr uint32_t kJumpAlways = 0x100;
constexpr uint32_t kJumpCall = 0x140;
constexpr uint32_t kJumpRqmSet = 0x0BE;

// 8,192 bytes: the program words, then the data words at byte 6,144.
inline std::vector<uint8_t> firmware_image(const std::vector<uint32_t>& program, const std::vector<uint16_t>& data,
                                           bool reversed) {
    // Words not supplied stay zero, and the loops drop those that go past either ROM's end.
    std::vector<uint8_t> image(kDsp1FirmwareBytes, 0);
    for (size_t i = 0; i < program.size() && i < (size_t)kDsp1ProgramWords; i++) {
        uint32_t w = program[i];
        uint8_t* p = image.data() + 3 * i;
        // 0x97C000 becomes 97 C0 00 when reversed and 00 C0 97 otherwise.
        if (reversed) {
            p[0] = (uint8_t)(w >> 16), p[1] = (uint8_t)(w >> 8), p[2] = (uint8_t)w;
        } else {
            p[0] = (uint8_t)w, p[1] = (uint8_t)(w >> 8), p[2] = (uint8_t)(w >> 16);
        }
    }
    for (size_t j = 0; j < data.size() && j < (size_t)kDsp1DataRomWords; j++) {
        // 6,144 is 2,048 program words of 3 bytes each.
        uint8_t* p = image.data() + 6144 + 2 * j;
        if (reversed) {
            p[0] = (uint8_t)(data[j] >> 8), p[1] = (uint8_t)data[j];
        } else {
            p[0] = (uint8_t)data[j], p[1] = (uint8_t)(data[j] >> 8);
        }
    }
    return image;
}

}  // namespace dsp1_test
