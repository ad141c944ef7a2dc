// Background drawers that work a column at a time: 16x16 tiles and mode
// 2's offset-per-tile layers.
#include "runtime/common/runtime_options.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/ppu/ppu_span.h"

namespace {

struct LayerPixel {
    int colour;  // 0 transparent
    uint16_t entry;
};

// The eight colours of the tile row under layer position (X AND NOT 7, Y),
// kept while the drawer stays on it: the tilemap entry and the plane words
// are fetched once per 8 columns instead of once per pixel. The row depends
// only on X >> 3 and Y (a 16-pixel tile's half is picked by bit 3 of X).
struct TileRow {
    int key = -1;
    uint16_t entry = 0;
    uint8_t colours[8] = {};  // by X AND 7
};

void fetch_tile_row(const Ppu* ppu, TileRow* row, int layer, int bpp, int X, int Y) {
    const PpuRegisterBlock& r = ppu->regs;
    bool big = (r.bgmode >> (4 + layer)) & 1;
    int shift = big ? 4 : 3;
    uint8_t sc = r.bgsc[layer];
    int tx = X >> shift, ty = Y >> shift;
    uint32_t addr = (sc >> 2) * 1024u + (ty & 31) * 32 + (tx & 31);
    if ((sc & 1) && (tx & 32)) addr += 1024;
    if ((sc & 2) && (ty & 32)) addr += (sc & 1) ? 2048 : 1024;
    uint16_t entry = ppu->vram[addr & 0x7FFF];
    row->entry = entry;
    bool hflip = entry & 0x4000;
    int h = hflip ? ~X : X;
    int v = (entry & 0x8000) ? ~Y : Y;
    uint32_t tile = entry & 0x3FF;
    if (big) tile = (tile + ((v & 8) << 1) + ((h >> 3) & 1)) & 0x3FF;
    uint8_t nba = layer < 2 ? r.bg12nba : r.bg34nba;
    uint32_t base = ((((layer & 1) ? nba >> 4 : nba & 15) << 12) & 0x7FFF) + tile * bpp * 4 + (v & 7);
    const uint64_t* spread = hflip ? kPpuPlaneSpread.flipped : kPpuPlaneSpread.normal;
    uint64_t colours = 0;
    for (int plane = 0; plane < bpp; plane += 2) {
        uint16_t w = ppu->vram[(base + plane * 4) & 0x7FFF];
        colours |= spread[w & 0xFF] << plane | spread[w >> 8] << (plane + 1);
    }
    for (int k = 0; k < 8; k++) row->colours[k] = (uint8_t)(colours >> (8 * k));
}

// The layer's pixel at layer position (X, Y), both 0-1023, with 8 or 16
// pixel tiles by its 16x16 bit.
inline LayerPixel layer_pixel(const Ppu* ppu, TileRow* row, int layer, int bpp, int X, int Y) {
    int key = (X >> 3) | (Y << 7);
    if (key != row->key) {
        row->key = key;
        fetch_tile_row(ppu, row, layer, bpp, X, Y);
    }
    return {row->colours[X & 7], row->entry};
}

inline bool layer_on_screen(const Ppu* ppu, int layer, int screen) {
    return (((screen ? ppu->regs.ts : ppu->regs.tm) & g_runtime_options.layer_mask) >> layer) & 1;
}

inline void put(uint16_t* at, uint16_t word, int colour) {
    if (colour && *at < word) *at = (uint16_t)(word + colour);
}

}  // namespace

void ppu_draw_bg_16x16(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low,
                       int depth) {
    if (!layer_on_screen(ppu, layer, screen)) return;
    const PpuRegisterBlock& r = ppu->regs;
    int size = r.mosaic >> 4;
    bool mosaic = size && ((r.mosaic >> layer) & 1);
    int Y = ((mosaic ? ppu_mosaic_line(ppu, line) : line) + r.vofs[layer]) & 0x3FF;
    int palette_shift = depth == 2 ? 8 : 6;
    uint16_t palette_mask = depth == 8 ? 0 : 0x1C00;  // 8 bpp colours are whole CGRAM indexes
    PpuSpanList spans;
    ppu_layer_spans(&spans, ppu, layer, line, screen);
    TileRow row;
    for (int i = 0; i < spans.count; i++) {
        if ((spans.hidden >> i) & 1) continue;
        for (int x = spans.bounds[i]; x < spans.bounds[i + 1]; x++) {
            int X = ((mosaic ? ppu_mosaic_column(x, size) : x) + r.hofs[layer]) & 0x3FF;
            LayerPixel p = layer_pixel(ppu, &row, layer, depth, X, Y);
            uint16_t word = (uint16_t)(((p.entry & 0x2000) ? high : low) + ((p.entry & palette_mask) >> palette_shift));
            put(out + PPU_LINE_ORIGIN + x, word, p.colour);
        }
    }
}

// Each 8-column chunk of the layer but the first takes its scrolls from
// BG3's map: the horizontal entry in the row at BG3VOFS, the vertical one
// in the row 8 lines further, at column BG3HOFS + 8 x (chunk - 1). A
// vertical entry replaces BGnVOFS.
void ppu_draw_bg_offset_per_tile(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high,
                                 uint16_t low) {
    if (!layer_on_screen(ppu, layer, screen)) return;
    const PpuRegisterBlock& r = ppu->regs;
    int fine = r.hofs[layer] & 7;
    uint16_t applies = (uint16_t)(0x2000 << layer);
    PpuSpanList spans;
    ppu_layer_spans(&spans, ppu, layer, line, screen);
    TileRow row;
    for (int i = 0; i < spans.count; i++) {
        if ((spans.hidden >> i) & 1) continue;
        int x = spans.bounds[i], end = spans.bounds[i + 1];
        while (x < end) {
            int chunk = (x + fine) >> 3;
            int chunk_end = 8 * (chunk + 1) - fine;
            if (chunk_end > end) chunk_end = end;
            int hscroll = r.hofs[layer], vscroll = r.vofs[layer];
            if (chunk >= 1) {
                int column = r.hofs[2] + 8 * (chunk - 1);
                uint16_t h = ppu_tilemap_entry(ppu, column, r.vofs[2]);
                uint16_t v = ppu_tilemap_entry(ppu, column, r.vofs[2] + 8);
                if (h & applies) hscroll = (h & 0x3F8) | fine;
                if (v & applies) vscroll = v;
            }
            int Y = (line + vscroll) & 0x3FF;
            for (; x < chunk_end; x++) {
                LayerPixel p = layer_pixel(ppu, &row, layer, 4, (x + hscroll) & 0x3FF, Y);
                uint16_t word = (uint16_t)(((p.entry & 0x2000) ? high : low) + ((p.entry >> 6) & 0x70));
                put(out + PPU_LINE_ORIGIN + x, word, p.colour);
            }
        }
    }
}
