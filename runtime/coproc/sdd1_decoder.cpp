#include "runtime/coproc/sdd1_decoder.h"

#include <cstdio>
#include <cstring>

#include "runtime/common/runtime_options.h"

namespace {

inline bool debug() { return g_runtime_options.sdd1_debug; }

inline uint8_t source_byte(Sdd1Decoder* d, uint32_t address) {
    return d->source(d->source_context, address & 0xFFFFFF);
}

}  // namespace

// Entry i (n = floor(log2 i)) is the n-bit value NOT i, its bits reversed.
static constexpr uint8_t run_count(int i) {
    if (i == 0) return 0;
    int n = 0;
    while ((2 << n) <= i) n++;
    int inverted = ~i & ((1 << n) - 1), reversed = 0;
    for (int b = 0; b < n; b++)
        if (inverted & (1 << b)) reversed |= 1 << (n - 1 - b);
    return (uint8_t)reversed;
}

constexpr Sdd1RunCountTable::Sdd1RunCountTable() : entry() {
    for (int i = 0; i < 256; i++) entry[i] = run_count(i);
}
constinit const Sdd1RunCountTable kSdd1RunCount;

const Sdd1Evolution kSdd1Evolution[33] = {
    {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},   {1, 8, 6},
    {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12}, {3, 15, 13}, {3, 16, 14},
    {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19}, {6, 22, 20}, {6, 23, 21}, {7, 24, 22},
    {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},  {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18},
    {7, 24, 22},
};

void sdd1_decomp_init(Sdd1Decoder* d) {
    d->bit_position = 4;
    memset(d->generators, 0, sizeof d->generators);
    memset(d->contexts, 0, sizeof d->contexts);
    uint8_t header = source_byte(d, d->address);
    d->bitplane_type = header & 0xC0;
    d->context_bits = header & 0x30;
    d->bit_number = 0;
    memset(d->previous, 0, sizeof d->previous);
    static const uint8_t kFirstPlane[4] = {1, 7, 3, 0};
    d->bitplane = kFirstPlane[d->bitplane_type >> 6];
}

uint8_t sdd1_golomb_code_reader(Sdd1Decoder* d, int n) {
    uint8_t b0 = source_byte(d, d->address);
    if (debug())
        fprintf(stderr, "[SDD1_GCR_DEBUG] byte_ptr=%u byte0=%02X bit_count=%u code_len=%u codeword_partial=%02X\n",
                d->address, b0, d->bit_position, n, (uint8_t)(b0 << d->bit_position));
    uint8_t codeword = (uint8_t)(b0 << d->bit_position);
    d->bit_position++;
    if (codeword & 0x80) {
        uint8_t b1 = source_byte(d, d->address + 1);
        codeword |= (uint8_t)(b1 >> (9 - d->bit_position));
        d->bit_position += n;
        if (debug())
            fprintf(stderr, "[SDD1_GCR] byte0=%02X byte1=%02X bit_count=%u code_len=%u codeword=%02X ESCAPE\n", b0, b1,
                    d->bit_position, n, codeword);
    } else if (debug()) {
        fprintf(stderr, "[SDD1_GCR] byte0=%02X bit_count=%u code_len=%u codeword=%02X\n", b0, d->bit_position, n,
                codeword);
    }
    if (d->bit_position >= 8) {
        d->address = (d->address + 1) & 0xFFFFFF;
        d->bit_position &= 7;
    }
    return codeword;
}

int sdd1_bits_generator(Sdd1Decoder* d, int n, bool* end_of_run) {
    Sdd1BitGenerator& g = d->generators[n];
    bool start = g.mps_count == 0 && g.lps == 0;
    if (debug())
        fprintf(stderr, "[SDD1_BG_PRE] code_num=%u MPScount(BEFORE)=%u LPSind(BEFORE)=%u will_call_getRunCount=%u\n", n,
                g.mps_count, g.lps, start);
    if (start) {
        uint8_t codeword = sdd1_golomb_code_reader(d, n);
        if (codeword & 0x80) {
            g.lps = 1;
            g.mps_count = kSdd1RunCount.entry[codeword >> (7 - n)];
            if (debug())
                fprintf(stderr, "[SDD1_GRC] code_num=%u codeword=%02X -> LPSind=1 MPScount=%u (table_idx=%u)\n", n,
                        codeword, g.mps_count, codeword >> (7 - n));
        } else {
            g.lps = 0;
            g.mps_count = (uint8_t)(1 << n);
            if (debug())
                fprintf(stderr, "[SDD1_GRC] code_num=%u codeword=%02X -> LPSind=0 MPScount=%u\n", n, codeword,
                        g.mps_count);
        }
    }
    if (debug()) fprintf(stderr, "[SDD1_BG_MID] code_num=%u MPScount(AFTER)=%u LPSind(AFTER)=%u\n", n, g.mps_count, g.lps);
    int bit;
    if (g.mps_count > 0) {
        g.mps_count--;
        bit = 0;
    } else {
        g.lps = 0;
        bit = 1;
    }
    *end_of_run = g.mps_count == 0 && g.lps == 0;
    if (debug()) {
        fprintf(stderr, "[SDD1_BG_POST] code_num=%u MPScount=%u LPSind=%u -> bit=%u\n", n, g.mps_count, g.lps, bit);
        fprintf(stderr, "[SDD1_BG] code_num=%u MPScount=%u LPSind=%u -> bit=%u endOfRun=%u\n", n, g.mps_count, g.lps,
                bit, *end_of_run);
    }
    return bit;
}

int sdd1_decode_bit(Sdd1Decoder* d) {
    switch (d->bitplane_type) {
    case 0x00:
        d->bitplane ^= 1;
        break;
    case 0x40:
        d->bitplane ^= 1;
        if ((d->bit_number & 0x7F) == 0) d->bitplane = (d->bitplane + 2) & 7;
        break;
    case 0x80:
        d->bitplane ^= 1;
        if ((d->bit_number & 0x7F) == 0) d->bitplane ^= 2;
        break;
    default:
        d->bitplane = d->bit_number & 7;
        break;
    }
    uint16_t p = d->previous[d->bitplane];
    int c = (d->bitplane & 1) << 4;
    switch (d->context_bits) {
    case 0x00: c |= (p & 1) | ((p >> 5) & 0x0E); break;
    case 0x10: c |= (p & 1) | ((p >> 5) & 0x0C); break;
    case 0x20: c |= (p & 1) | ((p >> 5) & 0x06); break;
    default: c |= (p & 3) | ((p >> 5) & 0x0C); break;
    }
    Sdd1Context& ctx = d->contexts[c];
    uint8_t s = ctx.state, m = ctx.mps;
    bool end_of_run = false;
    int g = sdd1_bits_generator(d, kSdd1Evolution[s].code, &end_of_run);
    if (end_of_run) {
        if (g) {
            if (s < 2) ctx.mps ^= 1;
            ctx.state = kSdd1Evolution[s].next_lps;
        } else {
            ctx.state = kSdd1Evolution[s].next_mps;
        }
    }
    int bit = m ^ g;
    if (debug()) {
        fprintf(stderr, "[SDD1_PEM] context=%u currStatus=%u code_num=%u currentMPS=%u bit=%u endOfRun=%u\n", c, s,
                kSdd1Evolution[s].code, m, bit, end_of_run);
        fprintf(stderr, "[SDD1_CM] bitplane_type=%02X contextBitsInfo=%02X bit_number=%u currBitplane=%u currContext=%u -> "
                        "bit=%u\n",
                d->bitplane_type, d->context_bits, d->bit_number, d->bitplane, c, bit);
    }
    d->previous[d->bitplane] = (uint16_t)((p << 1) | bit);
    d->bit_number++;
    return bit;
}

void sdd1_output_byte(Sdd1Decoder* d, uint8_t* buffer) {
    uint32_t length = d->output_length ? d->output_length : 65536u;
    if (d->bitplane_type == 0xC0) {
        for (uint32_t i = 0; i < length; i++) {
            uint8_t byte = 0;
            for (int b = 0; b < 8; b++)
                if (sdd1_decode_bit(d)) byte |= (uint8_t)(1 << b);
            buffer[i] = byte;
        }
        return;
    }
    for (uint32_t i = 0; i < length; i += 2) {
        uint8_t first = 0, second = 0;
        for (int mask = 0x80; mask; mask >>= 1) {
            if (sdd1_decode_bit(d)) first |= (uint8_t)mask;
            if (sdd1_decode_bit(d)) second |= (uint8_t)mask;
        }
        buffer[i] = first;
        if (i + 1 < length) buffer[i + 1] = second;
    }
}
