// 2 and 4 bpp background drawers with 8x8 tiles: one map entry and one or
// two character words per 8 columns, empty tile rows skipped at once.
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

// The row's character words of a tile, planes 0-1 in the low half, 2-3 in
// the high half.
template <int kBpp>
inline uint32_t tile_planes(const Ppu* ppu, const TileRow& t, uint16_t entry) {
    int row = (entry & 0x8000) ? 7 - (t.y & 7) : (t.y & 7);
    uint32_t addr = t.chr_base + (entry & 0x3FF) * (kBpp * 4) + row;
    uint32_t planes = ppu->vram[addr & 0x7FFF];
    if (kBpp == 4) planes |= (uint32_t)ppu->vram[(addr + 8) & 0x7FFF] << 16;
    return planes;
}

// Bit i of a plane byte moved to bit 4i: four spread planes give the eight
// colours of a tile row as nibbles, the leftmost pixel in the top nibble.
constexpr uint32_t spread_bits(int byte) {
    uint32_t v = 0;
    for (int i = 0; i < 8; i++) v |= (uint32_t)((byte >> i) & 1) << (4 * i);
    return v;
}
struct SpreadTable {
    uint32_t v[256];
    constexpr SpreadTable() : v() {
        for (int i = 0; i < 256; i++) v[i] = spread_bits(i);
    }
};
constexpr SpreadTable kSpread;

template <int kBpp>
inline uint32_t row_nibbles(uint32_t planes) {
    uint32_t n = kSpread.v[planes & 0xFF] | (kSpread.v[(planes >> 8) & 0xFF] << 1);
    if (kBpp == 4) n |= (kSpread.v[(planes >> 16) & 0xFF] << 2) | (kSpread.v[planes >> 24] << 3);
    return n;
}

// Colour of pixel p (0 leftmost) of a tile row.
inline int nibble_colour(uint32_t nibbles, int p, bool hflip) {
    return (int)(nibbles >> (hflip ? 4 * p : 28 - 4 * p)) & 15;
}

// Without branches: tile contents are too irregular to predict.
inline void put_pixel(uint16_t* at, uint16_t word, uint32_t colour) {
    uint16_t old = *at;
    *at = (colour != 0 && old < word) ? (uint16_t)(word + colour) : old;
}

template <int kBpp>
inline uint16_t tile_word(uint16_t entry, uint16_t high, uint16_t low) {
    return (uint16_t)(((entry & 0x2000) ? high : low) + ((entry >> 10) & 7) * (kBpp == 2 ? 4 : 16));
}

inline bool layer_on_screen(const Ppu* ppu, int layer, int screen) {
    return (((screen ? ppu->regs.ts : ppu->regs.tm) & g_layer_mask) >> layer) & 1;
}

template <int kBpp>
void draw_tiles(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low) {
    if (!layer_on_screen(ppu, layer, screen)) return;
    PpuSpanList spans;
    ppu_layer_spans(&spans, ppu, layer, line, screen);
    TileRow t = tile_row(ppu, layer, line);
    uint16_t* line_words = out + PPU_LINE_ORIGIN;
    int hofs = ppu->regs.hofs[layer];
    for (int i = 0; i < spans.count; i++) {
        if ((spans.hidden >> i) & 1) continue;
        int x = spans.bounds[i], end = spans.bounds[i + 1];
        while (x < end) {
            int X = (x + hofs) & 0x3FF;
            int first = X & 7;
            int n = 8 - first < end - x ? 8 - first : end - x;
            uint16_t entry = map_entry(ppu, t, X >> 3);
            uint32_t planes = tile_planes<kBpp>(ppu, t, entry);
            if (planes) {
                uint16_t word = tile_word<kBpp>(entry, high, low);
                uint32_t nibbles = row_nibbles<kBpp>(planes);
                uint16_t* dst = line_words + x;
                if (n == 8) {
                    if (entry & 0x4000) {
                        for (int k = 0; k < 8; k++) put_pixel(dst + k, word, (nibbles >> (4 * k)) & 15);
                    } else {
                        for (int k = 0; k < 8; k++) put_pixel(dst + k, word, (nibbles >> (28 - 4 * k)) & 15);
                    }
                } else {
                    bool hflip = entry & 0x4000;
                    for (int k = 0; k < n; k++)
                        put_pixel(dst + k, word, (uint32_t)nibble_colour(nibbles, first + k, hflip));
                }
            }
            x += n;
        }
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
            uint32_t planes = tile_planes<kBpp>(ppu, t, entry);
            int c = planes ? nibble_colour(row_nibbles<kBpp>(planes), X & 7, entry & 0x4000) : 0;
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
