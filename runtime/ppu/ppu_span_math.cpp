// Colour math of the span renderer's output on spread channels (one byte
// each): sums, differences, clamping and halving are done for all three
// at once without carries between them, two pixels a 64-bit word where
// every main pixel of the line takes part.
#include <cstring>

#include "runtime/ppu/ppu_span.h"

namespace {

constexpr uint64_t kChannelBits = 0x001F1F1F001F1F1Full;
constexpr uint64_t kLowBits = 0x0001010100010101ull;

// Channels 0-31 of the result, for one pixel or two (one a 32-bit half). A
// sum (at most 62 a byte) halves, or clamps at 31; a difference is made on
// channels raised by 32 so that bit 5 tells a negative one, which clamps at
// 0, before it halves.
template <bool kSubtract, typename T>
inline T combine(T c, T a, bool half) {
    const T bits = (T)kChannelBits, low = (T)kLowBits;
    T v;
    if constexpr (kSubtract) {
        T d = (c | (T)(low * 0x20)) - a;
        v = d & (((d >> 5) & low) * 0x1F);
        return half ? (v >> 1) & bits : v;
    } else {
        v = c + a;
        if (half) return (v >> 1) & bits;
        return (v | ((v >> 5) & low) * 0x1F) & bits;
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

struct MathLine {
    const uint16_t* main;
    const uint16_t* sub;
    const uint32_t* channels;
    const uint32_t* rgb;
    const uint8_t* lut;
    uint32_t layers;
    uint32_t fixed;
    bool mode0, half, sub_addend, keep;
};

template <bool kSubtract, bool kFull>
inline uint32_t math_pixel(const MathLine& l, int x) {
    uint16_t m = l.main[x];
    if (!((l.layers >> math_layer(m, l.mode0)) & 1)) return l.keep ? l.rgb[m & 0xFF] : 0;
    uint16_t s = l.sub[x];
    bool sub_backdrop = l.sub_addend && !(s & 0xFF);
    uint32_t addend = (l.sub_addend && !sub_backdrop) ? l.channels[s & 0xFF] : l.fixed;
    uint32_t c = l.keep ? l.channels[m & 0xFF] : 0;
    return brighten<kFull>(l.lut, combine<kSubtract>(c, addend, l.half && !sub_backdrop));
}

template <bool kSubtract, bool kFull>
void math_span(const MathLine& l, uint32_t* out, int from, int to) {
    for (int x = from; x < to; x++) out[x] = math_pixel<kSubtract, kFull>(l, x);
}

// Channels of two pixels at CGRAM indexes i and j, the first in the low
// half.
inline uint64_t channels_pair(const uint32_t* channels, uint32_t i, uint32_t j) {
    return (uint64_t)channels[j] << 32 | channels[i];
}

// Every main pixel takes part and the main colour is kept. Four pixels a
// step, two a 64-bit word; four with a sub backdrop pixel among them
// (fixed colour, no halving) go the per-pixel way.
template <bool kSubtract, bool kFull, bool kHalf, bool kSubAddend>
void math_span_all(const MathLine& l, uint32_t* out, int from, int to) {
    const uint32_t* ch = l.channels;
    uint64_t fixed = (uint64_t)l.fixed << 32 | l.fixed;
    auto put_pair = [&](uint32_t* at, uint64_t c, uint64_t a) {
        uint64_t v = combine<kSubtract>(c, a, kHalf);
        if constexpr (kFull) {
            v = v << 3 | ((v >> 2) & 0x0007070700070707ull);
            memcpy(at, &v, 8);
        } else {
            at[0] = brighten<false>(l.lut, (uint32_t)v);
            at[1] = brighten<false>(l.lut, (uint32_t)(v >> 32));
        }
    };
    int x = from;
    for (; x + 4 <= to; x += 4) {
        if constexpr (kSubAddend) {
            uint64_t s;
            memcpy(&s, l.sub + x, 8);
            // Index bytes 0-255 less one borrow into bit 8 only from a 0.
            uint64_t index = s & 0x00FF00FF00FF00FFull;
            if ((index - 0x0001000100010001ull) & 0x0100010001000100ull) {
                for (int k = 0; k < 4; k++) out[x + k] = math_pixel<kSubtract, kFull>(l, x + k);
                continue;
            }
        }
        // The CGRAM indexes are the low (first, little-endian) bytes of the
        // words, read as bytes.
        const uint8_t* mi = (const uint8_t*)(l.main + x);
        const uint8_t* si = (const uint8_t*)(l.sub + x);
        uint64_t c0 = channels_pair(ch, mi[0], mi[2]);
        uint64_t c1 = channels_pair(ch, mi[4], mi[6]);
        uint64_t a0 = kSubAddend ? channels_pair(ch, si[0], si[2]) : fixed;
        uint64_t a1 = kSubAddend ? channels_pair(ch, si[4], si[6]) : fixed;
        put_pair(out + x, c0, a0);
        put_pair(out + x + 2, c1, a1);
    }
    for (; x < to; x++) out[x] = math_pixel<kSubtract, kFull>(l, x);
}

template <bool kSubtract, bool kFull>
void math_span_all_for(const MathLine& l, uint32_t* out, int from, int to) {
    if (l.sub_addend) {
        if (l.half) math_span_all<kSubtract, kFull, true, true>(l, out, from, to);
        else math_span_all<kSubtract, kFull, false, true>(l, out, from, to);
    } else {
        if (l.half) math_span_all<kSubtract, kFull, true, false>(l, out, from, to);
        else math_span_all<kSubtract, kFull, false, false>(l, out, from, to);
    }
}

}  // namespace

void ppu_math_span(Ppu* ppu, uint32_t* out, int from, int to, bool keep, uint8_t main_layers,
                   bool sub_backdrop) {
    const PpuRegisterBlock& r = ppu->regs;
    MathLine l;
    l.main = ppu->main_line + PPU_LINE_ORIGIN;
    l.sub = ppu->sub_line + PPU_LINE_ORIGIN;
    l.channels = ppu->cgram_channels;
    l.rgb = ppu->cgram_rgb;
    l.lut = ppu->color_lut;
    l.layers = r.cgadsub & 0x3F;  // layer 6 (OBJ palettes 0-3) never
    l.fixed = ppu_spread_channels(r.coldata);
    l.mode0 = (r.bgmode & 7) == 0;
    l.half = r.cgadsub & 0x40;
    l.sub_addend = r.cgwsel & 2;
    l.keep = keep;
    // A sub screen of backdrop only adds the fixed colour without halving.
    if (l.sub_addend && sub_backdrop) l.sub_addend = l.half = false;
    bool subtract = r.cgadsub & 0x80, full = ppu->bright_cached == 15;
    bool all = keep && !(main_layers & ~l.layers);
    if (subtract) {
        if (full) all ? math_span_all_for<true, true>(l, out, from, to) : math_span<true, true>(l, out, from, to);
        else all ? math_span_all_for<true, false>(l, out, from, to) : math_span<true, false>(l, out, from, to);
    } else {
        if (full) all ? math_span_all_for<false, true>(l, out, from, to) : math_span<false, true>(l, out, from, to);
        else all ? math_span_all_for<false, false>(l, out, from, to) : math_span<false, false>(l, out, from, to);
    }
}
