// Mode 5 backgrounds on the span renderer. The picture keeps 256 columns:
// the main screen shows the odd hi-res column of each pair, the sub screen
// the even one, so each screen line is drawn as an ordinary layer whose
// tiles are 16 layer pixels wide and whose columns step by two.
#include <cstring>

#include "runtime/common/runtime_options.h"
#include "runtime/ppu/ppu_lanes.h"
#include "runtime/ppu/ppu_span.h"

namespace {

// What a layer's tiles share on one line: the tilemap row, the character
// base and the vertical position, read once per line.
struct LayerLine {
    uint32_t map_row;     // tilemap word address of column 0 of the row, both halves
    bool wide;            // a second 32-column map lies to the right
    bool tall;            // 16-pixel-tall tiles
    bool lower;           // the lower half of a tall tile (before a flip)
    int fine_y;           // row within the 8-pixel tile (before a flip)
    uint32_t chr_base;
};

LayerLine layer_line(const Ppu* ppu, int layer, int Y) {
    const PpuRegisterBlock& r = ppu->regs;
    LayerLine l;
    l.tall = (r.bgmode >> (4 + layer)) & 1;
    uint8_t sc = r.bgsc[layer];
    int ty = Y >> (l.tall ? 4 : 3);
    l.map_row = (sc >> 2) * 1024u + (ty & 31) * 32;
    if ((sc & 2) && (ty & 32)) l.map_row += (sc & 1) ? 2048 : 1024;
    l.wide = sc & 1;
    l.lower = (Y & 8) != 0;
    l.fine_y = Y & 7;
    uint8_t nba = r.bg12nba;
    l.chr_base = (((layer & 1) ? nba >> 4 : nba & 15) << 12) & 0x7FFF;
    return l;
}

// The map entry of the 16-pixel tile holding layer X.
inline uint16_t map_entry(const Ppu* ppu, const LayerLine& l, int X) {
    int tx = X >> 4;
    uint32_t addr = l.map_row + (tx & 31);
    if (l.wide && (tx & 32)) addr += 1024;
    return ppu->vram[addr & 0x7FFF];
}

// The colours of one 8-pixel half (0 the left one on screen) of the
// entry's tile row: byte k the colour at layer X AND 7 = k.
template <int kBpp>
inline uint64_t half_colours(const Ppu* ppu, const LayerLine& l, uint16_t entry, int half) {
    bool hflip = entry & 0x4000, vflip = entry & 0x8000;
    uint32_t tile = entry & 0x3FF;
    if ((half != 0) != hflip) tile += 1;
    if (l.tall && (l.lower != vflip)) tile += 16;
    tile &= 0x3FF;
    int row = vflip ? 7 - l.fine_y : l.fine_y;
    uint32_t base = l.chr_base + tile * kBpp * 4 + row;
    const uint64_t* spread = hflip ? kPpuPlaneSpread.flipped : kPpuPlaneSpread.normal;
    uint64_t colours = 0;
    for (int plane = 0; plane < kBpp; plane += 2) {
        uint16_t w = ppu->vram[(base + plane * 4) & 0x7FFF];
        colours |= spread[w & 0xFF] << plane | spread[w >> 8] << (plane + 1);
    }
    return colours;
}

// The rank word plus palette offset of the entry's pixels.
template <int kBpp>
inline uint16_t entry_word(uint16_t entry, uint16_t high, uint16_t low) {
    return (uint16_t)(((entry & 0x2000) ? high : low) + ((entry >> 10) & 7) * (kBpp == 4 ? 16 : 4));
}

// The screen's bytes of a half's colours (the odd ones on the main screen)
// as the low bytes of four words.
inline uint64_t screen_columns(uint64_t colours, int odd) {
    return (colours >> (8 * odd)) & 0x00FF00FF00FF00FFull;
}

// The eight columns of a whole tile at once, without branches: a pixel is
// put where its colour is not 0 and the word there is below the layer's.
inline void put_tile(uint16_t* at, uint16_t word, uint64_t left, uint64_t right) {
    uint64_t lanes[2] = {left, right};
    Words8 colour, old;
    memcpy(&colour, lanes, sizeof(colour));
    memcpy(&old, at, sizeof(old));
    Words8 put = (Words8)((colour != 0) & (old < word));
    Words8 result = ((word + colour) & put) | (old & ~put);
    memcpy(at, &result, sizeof(result));
}

// Picture column x shows layer X = 2 (x + BGnHOFS) + 1 on the main screen
// and 2 (x + BGnHOFS) on the sub screen, so the columns run in blocks of
// four per 8-pixel half and eight per tile, aligned where x + BGnHOFS is a
// multiple of 4 and of 8.
template <int kBpp>
void draw_layer(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low) {
    const PpuRegisterBlock& r = ppu->regs;
    int Y = line;
    if (r.setini & 1) Y = ppu->field == 0 ? 2 * Y + 1 : 2 * Y;  // interlace: the field's row
    Y = (Y + r.vofs[layer]) & 0x3FF;
    int map_mask = (r.bgsc[layer] & 1) ? 1023 : 511;
    int odd = screen == 0, hofs = r.hofs[layer];
    PpuSpanList spans;
    ppu_layer_spans(&spans, ppu, layer, line, screen);
    uint16_t* words = out + PPU_LINE_ORIGIN;
    const LayerLine l = layer_line(ppu, layer, Y);
    auto layer_x = [&](int x) { return ((2 * (x + hofs) + odd) & 0x3FF) & map_mask; };
    // Columns x-(x + n - 1), all within one half.
    auto draw_part = [&](int x, int n) {
        int X = layer_x(x);
        uint16_t entry = map_entry(ppu, l, X);
        uint64_t colours = half_colours<kBpp>(ppu, l, entry, (X & 8) != 0);
        if (!colours) return;
        uint16_t word = entry_word<kBpp>(entry, high, low);
        for (int k = 0; k < n; k++, x++) {
            uint16_t old = words[x];
            uint32_t colour = (uint32_t)(colours >> (8 * ((X + 2 * k) & 7))) & 0xFF;
            words[x] = (colour && old < word) ? (uint16_t)(word + colour) : old;
        }
    };
    for (int i = 0; i < spans.count; i++) {
        if ((spans.hidden >> i) & 1) continue;
        int x = spans.bounds[i], end = spans.bounds[i + 1];
        while (x < end && ((x + hofs) & 7)) {
            int n = 4 - ((x + hofs) & 3);
            if (n > end - x) n = end - x;
            draw_part(x, n);
            x += n;
        }
        for (; end - x >= 8; x += 8) {
            uint16_t entry = map_entry(ppu, l, layer_x(x));
            uint64_t left = half_colours<kBpp>(ppu, l, entry, 0), right = half_colours<kBpp>(ppu, l, entry, 1);
            if (left | right)
                put_tile(words + x, entry_word<kBpp>(entry, high, low), screen_columns(left, odd),
                         screen_columns(right, odd));
        }
        for (; x < end; x += 4) draw_part(x, end - x < 4 ? end - x : 4);
    }
}

}  // namespace

void ppu_draw_bg_mode5(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low) {
    uint8_t on = (screen ? ppu->regs.ts : ppu->regs.tm) & g_runtime_options.layer_mask;
    if (!((on >> layer) & 1)) return;
    if (layer == 0) draw_layer<4>(ppu, out, line, screen, layer, high, low);
    else draw_layer<2>(ppu, out, line, screen, layer, high, low);
}
