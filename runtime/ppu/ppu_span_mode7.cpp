// Mode 7 backgrounds on the span renderer: the affine position steps by
// M7A and M7C from column to column, so a pixel costs two additions, one
// map lookup and one character lookup.
#include <cstring>

#include "runtime/common/runtime_options.h"
#include "runtime/ppu/ppu_lanes.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/ppu/ppu_span.h"

namespace {

// What lies outside the 1024 x 1024 plane (M7SEL bits 6-7).
enum class Outside { kWrap, kTransparent, kTileZero };

template <Outside kOutside>
inline uint32_t plane_pixel(const uint16_t* vram, int32_t X, int32_t Y) {
    if (kOutside != Outside::kWrap && ((uint32_t)X >= 0x40000 || (uint32_t)Y >= 0x40000)) {
        if (kOutside == Outside::kTransparent) return 0;
        return vram[((Y >> 8) & 7) * 8 + ((X >> 8) & 7)] >> 8;
    }
    uint32_t tile = vram[(((uint32_t)Y >> 11) & 0x7F) << 7 | (((uint32_t)X >> 11) & 0x7F)] & 0xFF;
    return vram[tile * 64 + ((Y >> 8) & 7) * 8 + ((X >> 8) & 7)] >> 8;
}

// The low halves of two vectors of four, as eight words.
inline Words8 low_words(Ints4 a, Ints4 b) {
    return __builtin_shufflevector((Words8)a, (Words8)b, 0, 2, 4, 6, 8, 10, 12, 14);
}

// The plane's pixels of columns from-(to - 1), one byte each. Eight
// columns a step: their map and character offsets are worked out side by
// side (the shifts keep bits 8-17, where arithmetic and logical shifts
// agree), then looked up one by one; the loop holds no store that a later
// load waits for, so the lookups overlap. Outside the plane a column takes
// tile 0 or nothing, as plane_pixel does.
template <Outside kOutside>
void fetch_span(const Ppu* ppu, uint8_t* pixels, int from, int to) {
    const PpuRegisterBlock& r = ppu->regs;
    bool flip = r.m7sel & 1;
    int32_t dx = flip ? -r.m7a : r.m7a, dy = flip ? -r.m7c : r.m7c;
    int column = flip ? 255 - from : from;
    int32_t X = r.m7a * column + ppu->m7_origin_x;
    int32_t Y = r.m7c * column + ppu->m7_origin_y;
    const uint16_t* vram = ppu->vram;
    const int n = to - from;
    int i = 0;
    Ints4 xs = (Ints4){0, 1, 2, 3} * dx + X, ys = (Ints4){0, 1, 2, 3} * dy + Y;
    for (; i + 8 <= n; i += 8, xs += 8 * dx, ys += 8 * dy) {
        Ints4 xs1 = xs + 4 * dx, ys1 = ys + 4 * dy;
        Words8 map =
            low_words(((ys >> 4) & 0x3F80) | ((xs >> 11) & 0x7F), ((ys1 >> 4) & 0x3F80) | ((xs1 >> 11) & 0x7F));
        Words8 fine = low_words(((ys >> 5) & 0x38) | ((xs >> 8) & 7), ((ys1 >> 5) & 0x38) | ((xs1 >> 8) & 7));
        Words8 outside = {};
        if (kOutside != Outside::kWrap)
            outside = low_words((Ints4)(((xs | ys) & ~0x3FFFF) != 0), (Ints4)(((xs1 | ys1) & ~0x3FFFF) != 0));
#pragma GCC unroll 8
        for (int k = 0; k < 8; k++) {
            uint32_t tile = vram[map[k]] & 0xFF;
            if (kOutside == Outside::kTileZero && outside[k]) tile = 0;
            uint8_t p = (uint8_t)(vram[tile * 64 + fine[k]] >> 8);
            pixels[i + k] = kOutside == Outside::kTransparent && outside[k] ? 0 : p;
        }
    }
    X += i * dx;
    Y += i * dy;
    for (; i < n; i++, X += dx, Y += dy) pixels[i] = (uint8_t)plane_pixel<kOutside>(vram, X, Y);
}

// Eight pixels into the screen line at once, without branches: a pixel is
// put where its colour is not 0 and the word there is below its own. BG1
// (layer 0) shows the whole 8-bit pixel at its one rank; BG2 in the EXTBG
// mode takes bit 7 as its priority and the low 7 bits as the colour.
template <int kLayer>
inline void put_pixels(uint16_t* at, const uint8_t* pixels, uint16_t high, uint16_t low) {
    Bytes8 bytes;
    memcpy(&bytes, pixels, sizeof(bytes));
    Words8 p = __builtin_convertvector(bytes, Words8), old;
    memcpy(&old, at, sizeof(old));
    Words8 colour = kLayer == 0 ? p : (p & 0x7F);
    Words8 word = kLayer == 0 ? (Words8){} + low : (Words8)(low + (p >> 7) * (uint16_t)(high - low));
    Words8 put = (Words8)((colour != 0) & (old < word));
    Words8 result = ((word + colour) & put) | (old & ~put);
    memcpy(at, &result, sizeof(result));
}

template <Outside kOutside, int kLayer>
void draw_span(const Ppu* ppu, uint16_t* words, int from, int to, uint16_t high, uint16_t low) {
    uint8_t pixels[PPU_LINE_WIDTH + 8];
    fetch_span<kOutside>(ppu, pixels, from, to);
    int n = to - from, i = 0;
    for (; i + 8 <= n; i += 8) put_pixels<kLayer>(words + from + i, pixels + i, high, low);
    if (i < n) {
        // The last few through a copy of the line's words.
        uint16_t tail[8];
        memset(pixels + n, 0, 8);
        memcpy(tail, words + from + i, (size_t)(n - i) * 2);
        put_pixels<kLayer>(tail, pixels + i, high, low);
        memcpy(words + from + i, tail, (size_t)(n - i) * 2);
    }
}

template <int kLayer>
void draw_layer(Ppu* ppu, uint16_t* words, const PpuSpanList& spans, uint16_t high, uint16_t low) {
    uint8_t sel = ppu->regs.m7sel;
    auto draw = (sel & 0x80) == 0 ? draw_span<Outside::kWrap, kLayer>
                : (sel & 0x40)    ? draw_span<Outside::kTileZero, kLayer>
                                  : draw_span<Outside::kTransparent, kLayer>;
    for (int i = 0; i < spans.count; i++)
        if (!((spans.hidden >> i) & 1)) draw(ppu, words, spans.bounds[i], spans.bounds[i + 1], high, low);
}

}  // namespace

void ppu_draw_bg_mode7(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low) {
    uint8_t on = (screen ? ppu->regs.ts : ppu->regs.tm) & g_runtime_options.layer_mask;
    if (!((on >> layer) & 1)) return;
    PpuSpanList spans;
    ppu_layer_spans(&spans, ppu, layer, line, screen);
    if (layer == 0) draw_layer<0>(ppu, out + PPU_LINE_ORIGIN, spans, high, low);
    else draw_layer<1>(ppu, out + PPU_LINE_ORIGIN, spans, high, low);
}
