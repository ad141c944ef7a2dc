// Colour math of the span renderer's output on spread channels (one byte
// each): sums, differences, clamping and halving are done for all three
// at once without carries between them.
#include "runtime/ppu/ppu_span.h"

namespace {

// Channels 0-31 of the result. A sum (at most 62 a byte) halves, or clamps
// at 31; a difference is made on channels raised by 32 so that bit 5 tells
// a negative one, which clamps at 0, before it halves.
template <bool kSubtract>
inline uint32_t combine(uint32_t c, uint32_t a, bool half) {
    uint32_t v;
    if constexpr (kSubtract) {
        uint32_t d = (c | 0x202020) - a;
        v = d & (((d >> 5) & 0x010101) * 0x1F);
        return half ? (v >> 1) & 0x1F1F1F : v;
    } else {
        v = c + a;
        if (half) return (v >> 1) & 0x1F1F1F;
        return (v | ((v >> 5) & 0x010101) * 0x1F) & 0x1F1F1F;
    }
}

// Channels to an output pixel: at full brightness the table is the 5-to-8
// bit widening (v << 3 | v >> 2), done on all three bytes at once.
template <bool kFull>
inline uint32_t brighten(const uint8_t* lut, uint32_t v) {
    if constexpr (kFull) return v << 3 | ((v >> 2) & 0x070707);
    else return (uint32_t)lut[v >> 16] << 16 | (uint32_t)lut[(v >> 8) & 0xFF] << 8 | lut[v & 0xFF];
}

// Layer 0-6 of a word for colour math; mode 0's BG4 words carry layer 1
// and CGRAM indexes 96-127.
inline int math_layer(uint16_t word, bool mode0) {
    int layer = (word >> 8) & 15;
    return layer + 2 * (mode0 && layer == 1 && (word & 0xFF) >= 96);
}

template <bool kSubtract, bool kFull>
void math_span(Ppu* ppu, uint32_t* out, int from, int to, bool keep) {
    const PpuRegisterBlock& r = ppu->regs;
    const uint8_t* lut = ppu->color_lut;
    const uint16_t* main = ppu->main_line + PPU_LINE_ORIGIN;
    const uint16_t* sub = ppu->sub_line + PPU_LINE_ORIGIN;
    bool mode0 = (r.bgmode & 7) == 0;
    bool half = r.cgadsub & 0x40, sub_addend = r.cgwsel & 2;
    uint32_t layers = r.cgadsub & 0x3F;  // layer 6 (OBJ palettes 0-3) never
    uint32_t keep_bits = keep ? 0x1F1F1F : 0;
    uint32_t fixed = ppu_spread_channels(r.coldata);
    for (int x = from; x < to; x++) {
        uint16_t m = main[x];
        if (!((layers >> math_layer(m, mode0)) & 1)) {
            out[x] = keep ? ppu->cgram_rgb[m & 0xFF] : 0;
            continue;
        }
        uint16_t s = sub[x];
        bool sub_backdrop = sub_addend && !(s & 0xFF);
        uint32_t addend = (sub_addend && !sub_backdrop) ? ppu->cgram_channels[s & 0xFF] : fixed;
        uint32_t c = ppu->cgram_channels[m & 0xFF] & keep_bits;
        out[x] = brighten<kFull>(lut, combine<kSubtract>(c, addend, half && !sub_backdrop));
    }
}

}  // namespace

void ppu_math_span(Ppu* ppu, uint32_t* out, int from, int to, bool keep) {
    bool subtract = ppu->regs.cgadsub & 0x80, full = ppu->bright_cached == 15;
    if (subtract) {
        if (full) math_span<true, true>(ppu, out, from, to, keep);
        else math_span<true, false>(ppu, out, from, to, keep);
    } else {
        if (full) math_span<false, true>(ppu, out, from, to, keep);
        else math_span<false, false>(ppu, out, from, to, keep);
    }
}
