// 2, 4 and 8 bpp background drawers with 8x8 tiles: one map entry and the
// character words of one tile row per 8 columns, empty tile rows skipped
// at once.
#include <cstring>

#include "runtime/common/runtime_options.h"
#include "runtime/ppu/ppu_lanes.h"
#include "runtime/ppu/ppu_obj.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/ppu/ppu_span.h"

namespace {

struct TileRow {
    uint32_t map_row;   // map word address of the row's left screen, column 0
    uint32_t chr_base;  // character words of tile 0, row 0
    uint8_t sc;
    int y;              // layer row, 0-1023
};

TileRow tile_row(const Ppu* ppu, int layer, int line) {
    const PpuRegisterBlock& r = ppu->regs;
    TileRow t;
    t.sc = r.bgsc[layer];
    t.y = (line + r.vofs[layer]) & 0x3FF;
    t.map_row = (t.sc >> 2) * 1024u + ((t.y & 0xF8) << 2);
    if ((t.sc & 2) && (t.y & 256)) t.map_row += (t.sc & 1) ? 2048 : 1024;
    uint8_t nba = layer < 2 ? r.bg12nba : r.bg34nba;
    t.chr_base = (((layer & 1) ? nba >> 4 : nba & 15) << 12) & 0x7FFF;
    return t;
}

inline uint16_t map_entry(const Ppu* ppu, const TileRow& t, int column) {
    uint32_t addr = t.map_row + (column & 31);
    if ((t.sc & 1) && (column & 32)) addr += 1024;
    return ppu->vram[addr & 0x7FFF];
}

// The colours of a tile's row, pixel k (0 leftmost on screen, the flip
// applied) in byte k.
template <int kBpp>
inline uint64_t tile_colours(const Ppu* ppu, const TileRow& t, uint16_t entry) {
    int row = (entry & 0x8000) ? 7 - (t.y & 7) : (t.y & 7);
    uint32_t addr = t.chr_base + (entry & 0x3FF) * (kBpp * 4) + row;
    const uint64_t* spread = (entry & 0x4000) ? kPpuPlaneSpread.flipped : kPpuPlaneSpread.normal;
    uint64_t colours = 0;
    for (int plane = 0; plane < kBpp; plane += 2) {
        uint16_t w = ppu->vram[(addr + plane * 4) & 0x7FFF];
        colours |= spread[w & 0xFF] << plane | spread[w >> 8] << (plane + 1);
    }
    return colours;
}

// A whole tile row at once, without branches (tile contents are too
// irregular to predict): a pixel is put where its colour is not 0 and the
// word there is below the layer's. The colours are read as little-endian
// bytes.
inline void put_tile_row(uint16_t* at, uint16_t word, uint64_t colours) {
    Bytes8 bytes;
    memcpy(&bytes, &colours, sizeof(bytes));
    Words8 colour = __builtin_convertvector(bytes, Words8), old;
    memcpy(&old, at, sizeof(old));
    Words8 put = (Words8)((colour != 0) & (old < word));
    Words8 result = ((word + colour) & put) | (old & ~put);
    memcpy(at, &result, sizeof(result));
}

// The same onto a line that holds backdrop words only, each below every
// background word: the pixel is put wherever its colour is not 0.
inline void put_tile_row_fresh(uint16_t* at, uint16_t word, uint64_t colours) {
    Bytes8 bytes;
    memcpy(&bytes, &colours, sizeof(bytes));
    Words8 colour = __builtin_convertvector(bytes, Words8);
    Words8 put = (Words8)(colour != 0);
    Words8 result = (((uint16_t)(word - kPpuBackdropWord) + colour) & put) + kPpuBackdropWord;
    memcpy(at, &result, sizeof(result));
}

inline void put_pixel(uint16_t* at, uint16_t word, uint32_t colour) {
    uint16_t old = *at;
    *at = (colour != 0 && old < word) ? (uint16_t)(word + colour) : old;
}

template <int kBpp>
inline uint16_t tile_word(uint16_t entry, uint16_t high, uint16_t low) {
    if (kBpp == 8) return (entry & 0x2000) ? high : low;
    return (uint16_t)(((entry & 0x2000) ? high : low) + ((entry >> 10) & 7) * (kBpp == 2 ? 4 : 16));
}

inline bool layer_on_screen(const Ppu* ppu, int layer, int screen) {
    return (((screen ? ppu->regs.ts : ppu->regs.tm) & g_runtime_options.layer_mask) >> layer) & 1;
}

// A tile's columns first-(first + n - 1) at dst.
template <int kBpp>
inline void draw_part(const Ppu* ppu, const TileRow& t, uint16_t* dst, int column, int first, int n,
                      uint16_t high, uint16_t low) {
    uint16_t entry = map_entry(ppu, t, column);
    uint64_t colours = tile_colours<kBpp>(ppu, t, entry);
    if (!colours) return;
    uint16_t word = tile_word<kBpp>(entry, high, low);
    for (int k = 0; k < n; k++) put_pixel(dst + k, word, (colours >> (8 * (first + k))) & 0xFF);
}

// Whole tiles from map column `column` on, eight columns each.
template <int kBpp, bool kFresh>
inline void draw_whole_tiles(const Ppu* ppu, const TileRow& t, uint16_t* dst, int column, int tiles,
                             uint16_t high, uint16_t low) {
    for (int i = 0; i < tiles; i++, column++, dst += 8) {
        uint16_t entry = map_entry(ppu, t, column);
        uint64_t colours = tile_colours<kBpp>(ppu, t, entry);
        if (!colours) continue;
        uint16_t word = tile_word<kBpp>(entry, high, low);
        if (kFresh) put_tile_row_fresh(dst, word, colours);
        else put_tile_row(dst, word, colours);
    }
}

template <int kBpp>
void draw_tiles(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low) {
    if (!layer_on_screen(ppu, layer, screen)) return;
    PpuSpanList spans;
    ppu_layer_spans(&spans, ppu, layer, line, screen);
    TileRow t = tile_row(ppu, layer, line);
    uint16_t* line_words = out + PPU_LINE_ORIGIN;
    int hofs = ppu->regs.hofs[layer];
    bool fresh = ppu->span_fresh_layer == layer;
    for (int i = 0; i < spans.count; i++) {
        if ((spans.hidden >> i) & 1) continue;
        int x = spans.bounds[i], end = spans.bounds[i + 1];
        int X = (x + hofs) & 0x3FF, first = X & 7;
        if (first) {
            int n = 8 - first < end - x ? 8 - first : end - x;
            draw_part<kBpp>(ppu, t, line_words + x, X >> 3, first, n, high, low);
            x += n;
            X = (x + hofs) & 0x3FF;
        }
        int tiles = (end - x) >> 3;
        if (tiles > 0) {
            if (fresh) draw_whole_tiles<kBpp, true>(ppu, t, line_words + x, X >> 3, tiles, high, low);
            else draw_whole_tiles<kBpp, false>(ppu, t, line_words + x, X >> 3, tiles, high, low);
            x += 8 * tiles;
        }
        if (x < end) draw_part<kBpp>(ppu, t, line_words + x, ((x + hofs) & 0x3FF) >> 3, 0, end - x, high, low);
    }
}

// Blocks of size + 1 columns aligned to column 0; each takes the pixel of
// its first column, even when a span starts inside it.
template <int kBpp>
void draw_tiles_mosaic(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low) {
    if (!layer_on_screen(ppu, layer, screen)) return;
    PpuSpanList spans;
    ppu_layer_spans(&spans, ppu, layer, line, screen);
    int size = ppu->regs.mosaic >> 4;
    TileRow t = tile_row(ppu, layer, ppu_mosaic_line(ppu, line));
    uint16_t* line_words = out + PPU_LINE_ORIGIN;
    int hofs = ppu->regs.hofs[layer];
    for (int i = 0; i < spans.count; i++) {
        if ((spans.hidden >> i) & 1) continue;
        int start = spans.bounds[i], end = spans.bounds[i + 1];
        for (int block = ppu_mosaic_column(start, size); block < end; block += size + 1) {
            int X = (block + hofs) & 0x3FF;
            uint16_t entry = map_entry(ppu, t, X >> 3);
            int c = (int)(tile_colours<kBpp>(ppu, t, entry) >> (8 * (X & 7))) & 0xFF;
            if (!c) continue;
            uint16_t word = tile_word<kBpp>(entry, high, low);
            int from = block > start ? block : start;
            int to = block + size + 1 < end ? block + size + 1 : end;
            for (int x = from; x < to; x++)
                if (line_words[x] < word) line_words[x] = (uint16_t)(word + c);
        }
    }
}

}  // namespace

void ppu_draw_bg_2bpp(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low) {
    draw_tiles<2>(ppu, out, line, screen, layer, high, low);
}

void ppu_draw_bg_2bpp_mosaic(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high,
                             uint16_t low) {
    draw_tiles_mosaic<2>(ppu, out, line, screen, layer, high, low);
}

void ppu_draw_bg_4bpp(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low) {
    draw_tiles<4>(ppu, out, line, screen, layer, high, low);
}

void ppu_draw_bg_4bpp_mosaic(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high,
                             uint16_t low) {
    draw_tiles_mosaic<4>(ppu, out, line, screen, layer, high, low);
}

// Direct colour is left to the per-pixel renderer: the colour is a CGRAM
// index here.
void ppu_draw_bg_8bpp(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low) {
    draw_tiles<8>(ppu, out, line, screen, layer, high, low);
}

void ppu_bg_line_2bpp(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low,
                      bool mosaic) {
    if ((ppu->regs.bgmode >> (4 + layer)) & 1) ppu_draw_bg_16x16(ppu, out, line, screen, layer, high, low, 2);
    else if (mosaic) ppu_draw_bg_2bpp_mosaic(ppu, out, line, screen, layer, high, low);
    else ppu_draw_bg_2bpp(ppu, out, line, screen, layer, high, low);
}

void ppu_bg_line_4bpp(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low,
                      bool mosaic) {
    if ((ppu->regs.bgmode >> (4 + layer)) & 1) ppu_draw_bg_16x16(ppu, out, line, screen, layer, high, low, 4);
    else if (mosaic) ppu_draw_bg_4bpp_mosaic(ppu, out, line, screen, layer, high, low);
    else ppu_draw_bg_4bpp(ppu, out, line, screen, layer, high, low);
}

void ppu_bg_line_8bpp(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low) {
    if ((ppu->regs.bgmode >> (4 + layer)) & 1) ppu_draw_bg_16x16(ppu, out, line, screen, layer, high, low, 8);
    else ppu_draw_bg_8bpp(ppu, out, line, screen, layer, high, low);
}
