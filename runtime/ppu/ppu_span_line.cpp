// The span renderer's line: compose the main and, when colour math needs
// it, the sub screen, then turn the words into pixels a colour-window span
// at a time. Lines it cannot draw exactly go to the per-pixel renderer.
#include <cstring>

#include "runtime/common/runtime_options.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/ppu/ppu_span.h"

namespace {

// For a 2-bit window mode c and the colour window's inside mask w the span
// mask is entry[c + 4] ^ (w & entry[c]): all, inside, outside, none.
constexpr uint8_t kWindowModes[8] = {0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};

inline uint8_t window_mode_mask(int mode, uint8_t inside) {
    return (uint8_t)(kWindowModes[mode + 4] ^ (inside & kWindowModes[mode]));
}

// Direct colour (modes 3 and 7) and mosaic on modes 2, 3, 5 and 7 are
// the per-pixel renderer's alone. So are mode 5 lines with extents (the
// hi-res picture stays inside columns 0-255) and mode 7 lines with windows
// and extents: there the span windows reach into the margins, and mode 7
// has always been drawn the per-pixel way.
bool draws_exactly(const Ppu* ppu) {
    const PpuRegisterBlock& r = ppu->regs;
    int mode = r.bgmode & 7;
    bool extents = ppu->ws_left | ppu->ws_right;
    if ((mode == 3 || mode == 7) && (r.cgwsel & 1)) return false;
    if (mode != 0 && mode != 1 && (r.mosaic >> 4) && (r.mosaic & 3)) return false;
    if (mode == 5 && extents) return false;
    if (mode == 7 && extents && (r.w12sel | r.w34sel | r.wobjsel)) return false;
    return true;
}

inline uint32_t plain_pixel(const uint8_t* lut, uint16_t c) {
    return (uint32_t)lut[c & 31] << 16 | (uint32_t)lut[(c >> 5) & 31] << 8 | lut[(c >> 10) & 31];
}

// Brings the copy up to date with CGRAM, handing each group of four entries
// that differed (by its first index) to make. Most lines change no colour:
// one compare of the whole copy settles it, else sixteen entries are
// compared at a time, then four.
template <typename Make>
inline void refresh_changed(const uint16_t* cgram, uint16_t* copy, Make make) {
    if (memcmp(copy, cgram, 256 * sizeof(uint16_t)) == 0) return;
    for (int i = 0; i < 256; i += 16) {
        uint64_t now[4], was[4];
        memcpy(now, cgram + i, sizeof now);
        memcpy(was, copy + i, sizeof was);
        if (((now[0] ^ was[0]) | (now[1] ^ was[1]) | (now[2] ^ was[2]) | (now[3] ^ was[3])) == 0) continue;
        for (int g = 0; g < 4; g++) {
            if (now[g] == was[g]) continue;
            memcpy(copy + i + 4 * g, &now[g], sizeof now[g]);
            make(i + 4 * g);
        }
    }
}

// ppu->cgram_channels and the output pixels of the current brightness
// (ppu->cgram_rgb) brought up to date with CGRAM, once a line.
void refresh_cgram_pixels(Ppu* ppu) {
    const uint16_t* cgram = ppu->cgram;
    uint32_t* channels = ppu->cgram_channels;
    refresh_changed(cgram, ppu->cgram_channels_source, [&](int i) {
        for (int k = i; k < i + 4; k++) channels[k] = ppu_spread_channels(cgram[k]);
    });
    const uint8_t* lut = ppu->color_lut;
    const int level = ppu->bright_cached & 15;
    uint32_t* rgb = ppu->cgram_rgb_by_level[level];
    uint16_t* copy = ppu->cgram_rgb_level_source[level];
    if (!(ppu->cgram_rgb_levels & (1u << level))) {
        for (int i = 0; i < 256; i++) rgb[i] = plain_pixel(lut, cgram[i]);
        memcpy(copy, cgram, sizeof(ppu->cgram));
        ppu->cgram_rgb_levels |= (uint16_t)(1u << level);
    } else {
        refresh_changed(cgram, copy, [&](int i) {
            for (int k = i; k < i + 4; k++) rgb[k] = plain_pixel(lut, cgram[k]);
        });
    }
    ppu->cgram_rgb = rgb;
}

// Colour math layers a main line may show: its backgrounds, the backdrop
// and, with sprites on the line, both OBJ layers.
uint8_t main_math_layers(const Ppu* ppu) {
    uint8_t on = ppu->regs.tm & g_runtime_options.layer_mask;
    uint8_t layers = (uint8_t)((on & 0x0F) | 0x20);
    if ((on & 0x10) && ppu->line_has_sprites) layers |= 0x50;
    return layers;
}

void output_span(Ppu* ppu, uint32_t* out, int from, int to, bool keep, bool math, uint8_t main_layers,
                 bool sub_backdrop) {
    if (!math) {
        if (!keep) {
            memset(out + from, 0, (size_t)(to - from) * 4);
            return;
        }
        // The CGRAM index is the low (first, little-endian) byte of a word.
        const uint8_t* index = (const uint8_t*)(ppu->main_line + PPU_LINE_ORIGIN);
        const uint32_t* rgb = ppu->cgram_rgb;
#pragma GCC unroll 4
        for (int x = from; x < to; x++) out[x] = rgb[index[2 * x]];
        return;
    }
    ppu_math_span(ppu, out, from, to, keep, main_layers, sub_backdrop);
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
    if ((r.bgmode & 7) == 7) ppu_mode7_line_origins(ppu, line);
    ppu_fill_line_backdrop(ppu, ppu->main_line);
    ppu_compose_layers(ppu, line, 0);
    bool maths_possible = (r.cgwsel & 0x30) != 0x30 && (r.cgadsub & 0x3F);
    bool sub_backdrop = !(r.ts & g_runtime_options.layer_mask);
    if (maths_possible && (r.cgwsel & 2)) {
        ppu_fill_line_backdrop(ppu, ppu->sub_line);
        if (!sub_backdrop) ppu_compose_layers(ppu, line, 1);
    }

    PpuSpanList window;
    ppu_build_window_spans(&window, ppu, kPpuWindowColor, line, lx, rx);
    uint8_t keep = window_mode_mask((r.cgwsel >> 6) & 3, window.hidden);
    uint8_t math = maths_possible ? window_mode_mask((r.cgwsel >> 4) & 3, window.hidden) : 0;

    if (lx < m) memset(row, 0, (size_t)(m - lx) * 4);
    if (rx < m) memset(row + m + 256 + rx, 0, (size_t)(m - rx) * 4);
    uint32_t* out = row + m;
    if ((keep | math) & ((1 << window.count) - 1)) refresh_cgram_pixels(ppu);
    uint8_t main_layers = main_math_layers(ppu);
    for (int i = 0; i < window.count; i++)
        output_span(ppu, out, window.bounds[i], window.bounds[i + 1], (keep >> i) & 1, (math >> i) & 1,
                    main_layers, sub_backdrop);
}
