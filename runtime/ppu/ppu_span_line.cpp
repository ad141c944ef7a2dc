// The span renderer's line: compose the main and, when colour math needs
// it, the sub screen, then turn the words into pixels a colour-window span
// at a time. Lines it cannot draw exactly go to the per-pixel renderer.
#include <cstring>

#include "runtime/ppu/ppu_render.h"
#include "runtime/ppu/ppu_span.h"

namespace {

// For a 2-bit window mode c and the colour window's inside mask w the span
// mask is entry[c + 4] ^ (w & entry[c]): all, inside, outside, none.
constexpr uint8_t kWindowModes[8] = {0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};

inline uint8_t window_mode_mask(int mode, uint8_t inside) {
    return (uint8_t)(kWindowModes[mode + 4] ^ (inside & kWindowModes[mode]));
}

// Direct colour (mode 3) and mosaic on modes 2 and 3 are the per-pixel
// renderer's alone.
bool draws_exactly(const Ppu* ppu) {
    const PpuRegisterBlock& r = ppu->regs;
    int mode = r.bgmode & 7;
    if (mode == 3 && (r.cgwsel & 1)) return false;
    if ((mode == 2 || mode == 3) && (r.mosaic >> 4) && (r.mosaic & 3)) return false;
    return true;
}

inline uint32_t plain_pixel(const uint8_t* lut, uint16_t c) {
    return ((uint32_t)lut[c & 31] << 16) | ((uint32_t)lut[(c >> 5) & 31] << 8) | lut[(c >> 10) & 31];
}

// CGRAM entry i as an output pixel: converted again only when the entry
// differs from the one the cached pixel was made from.
inline uint32_t cgram_pixel(Ppu* ppu, int i) {
    uint16_t c = ppu->cgram[i];
    if (ppu->cgram_rgb_source[i] != c) {
        ppu->cgram_rgb_source[i] = c;
        ppu->cgram_rgb[i] = plain_pixel(ppu->color_lut, c);
    }
    return ppu->cgram_rgb[i];
}

// Layer 0-6 of a word for colour math; mode 0's BG4 words carry layer 1
// and CGRAM indexes 96-127.
inline int math_layer(uint16_t word, bool mode0) {
    int layer = (word >> 8) & 15;
    return layer + 2 * (mode0 && layer == 1 && (word & 0xFF) >= 96);
}

template <bool kSubtract>
inline int channel_math(int a, int b) {
    if constexpr (kSubtract) return a - b < 0 ? 0 : a - b;
    else return a + b;
}

// Colour math of one column through the table: plain (sums clamp at entry
// 31) or halved.
template <bool kSubtract>
inline uint32_t math_pixel(const uint8_t* table, uint16_t c, uint16_t addend) {
    return (uint32_t)table[channel_math<kSubtract>(c & 31, addend & 31)] << 16 |
           (uint32_t)table[channel_math<kSubtract>((c >> 5) & 31, (addend >> 5) & 31)] << 8 |
           table[channel_math<kSubtract>((c >> 10) & 31, (addend >> 10) & 31)];
}

// Without branches per pixel: a pixel without colour math adds 0 through
// the plain table.
template <bool kSubtract>
void math_span(const Ppu* ppu, uint32_t* out, int from, int to, bool keep) {
    const PpuRegisterBlock& r = ppu->regs;
    const uint8_t* lut = ppu->color_lut;
    const uint16_t* main = ppu->main_line + PPU_LINE_ORIGIN;
    const uint16_t* sub = ppu->sub_line + PPU_LINE_ORIGIN;
    bool mode0 = (r.bgmode & 7) == 0;
    bool half = r.cgadsub & 0x40, sub_addend = r.cgwsel & 2;
    uint32_t layers = r.cgadsub & 0x3F;  // layer 6 (OBJ palettes 0-3) never
    uint16_t keep_bits = keep ? 0x7FFF : 0;
    for (int x = from; x < to; x++) {
        uint16_t m = main[x], s = sub[x];
        uint16_t c = ppu->cgram[m & 0xFF] & keep_bits;
        bool applies = (layers >> math_layer(m, mode0)) & 1;
        bool sub_backdrop = sub_addend && !(s & 0xFF);
        uint16_t addend = (sub_addend && !sub_backdrop) ? ppu->cgram[s & 0xFF] : r.coldata;
        const uint8_t* table = (half && !sub_backdrop && applies) ? lut + 63 : lut;
        if (!applies) addend = 0;
        out[x] = math_pixel<kSubtract>(table, c, addend);
    }
}

void output_span(Ppu* ppu, uint32_t* out, int from, int to, bool keep, bool math) {
    if (!math) {
        if (!keep) {
            memset(out + from, 0, (size_t)(to - from) * 4);
            return;
        }
        const uint16_t* main = ppu->main_line + PPU_LINE_ORIGIN;
        for (int x = from; x < to; x++) out[x] = cgram_pixel(ppu, main[x] & 0xFF);
        return;
    }
    if (ppu->regs.cgadsub & 0x80) math_span<true>(ppu, out, from, to, keep);
    else math_span<false>(ppu, out, from, to, keep);
}

}  // namespace

void ppu_render_line_spans(Ppu* ppu, int line) {
    if (!draws_exactly(ppu)) {
        ppu_render_line_pixels(ppu, line);
        return;
    }
    const PpuRegisterBlock& r = ppu->regs;
    uint32_t* row = ppu_output_row(ppu, line);
    int m = ppu->ws_margin, lx = ppu->ws_left, rx = ppu->ws_right;
    if (r.inidisp & 0x80) {
        memset(row, 0, (size_t)(256 + 2 * m) * 4);
        return;
    }
    ppu_fill_line_backdrop(ppu, ppu->main_line);
    ppu_compose_layers(ppu, line, 0);
    bool maths_possible = (r.cgwsel & 0x30) != 0x30 && (r.cgadsub & 0x3F);
    if (maths_possible && (r.cgwsel & 2)) {
        ppu_fill_line_backdrop(ppu, ppu->sub_line);
        if (r.ts) ppu_compose_layers(ppu, line, 1);
    }

    PpuSpanList window;
    ppu_build_window_spans(&window, ppu, kPpuWindowColor, line, lx, rx);
    uint8_t keep = window_mode_mask((r.cgwsel >> 6) & 3, window.hidden);
    uint8_t math = maths_possible ? window_mode_mask((r.cgwsel >> 4) & 3, window.hidden) : 0;

    if (lx < m) memset(row, 0, (size_t)(m - lx) * 4);
    if (rx < m) memset(row + m + 256 + rx, 0, (size_t)(m - rx) * 4);
    uint32_t* out = row + m;
    for (int i = 0; i < window.count; i++)
        output_span(ppu, out, window.bounds[i], window.bounds[i + 1], (keep >> i) & 1, (math >> i) & 1);
}
