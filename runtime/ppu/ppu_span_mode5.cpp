// Mode 5 backgrounds on the span renderer. The picture keeps 256 columns:
// the main screen shows the odd hi-res column of each pair, the sub screen
// the even one, so each screen line is drawn as an ordinary layer whose
// tiles are 16 layer pixels wide and whose columns step by two.
#include "runtime/common/runtime_options.h"
#include "runtime/ppu/ppu_span.h"

namespace {

// The colours of one 8-pixel half of a tile row, fetched once and kept
// while the columns stay on it (four picture columns).
struct HalfRow {
    int key = -1;
    uint16_t word = 0;        // rank word plus palette offset
    uint8_t colours[8] = {};  // by layer X AND 7
};

template <int kBpp>
void fetch_half_row(const Ppu* ppu, HalfRow* half, int layer, int X, int Y, uint16_t high, uint16_t low) {
    const PpuRegisterBlock& r = ppu->regs;
    bool tall = (r.bgmode >> (4 + layer)) & 1;
    uint8_t sc = r.bgsc[layer];
    int tx = X >> 4, ty = Y >> (tall ? 4 : 3);
    uint32_t addr = (sc >> 2) * 1024u + (ty & 31) * 32 + (tx & 31);
    if ((sc & 1) && (tx & 32)) addr += 1024;
    if ((sc & 2) && (ty & 32)) addr += (sc & 1) ? 2048 : 1024;
    uint16_t entry = ppu->vram[addr & 0x7FFF];
    bool hflip = entry & 0x4000, vflip = entry & 0x8000;
    uint32_t tile = entry & 0x3FF;
    if (((X & 8) != 0) != hflip) tile += 1;
    if (tall && (((Y & 8) != 0) != vflip)) tile += 16;
    tile &= 0x3FF;
    int row = vflip ? 7 - (Y & 7) : (Y & 7);
    uint8_t nba = r.bg12nba;
    uint32_t base = ((((layer & 1) ? nba >> 4 : nba & 15) << 12) & 0x7FFF) + tile * kBpp * 4 + row;
    const uint64_t* spread = hflip ? kPpuPlaneSpread.flipped : kPpuPlaneSpread.normal;
    uint64_t colours = 0;
    for (int plane = 0; plane < kBpp; plane += 2) {
        uint16_t w = ppu->vram[(base + plane * 4) & 0x7FFF];
        colours |= spread[w & 0xFF] << plane | spread[w >> 8] << (plane + 1);
    }
    for (int k = 0; k < 8; k++) half->colours[k] = (uint8_t)(colours >> (8 * k));
    int palette = (entry >> 10) & 7;
    half->word = (uint16_t)(((entry & 0x2000) ? high : low) + palette * (kBpp == 4 ? 16 : 4));
}

template <int kBpp>
void draw_layer(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low) {
    const PpuRegisterBlock& r = ppu->regs;
    int Y = line;
    if (r.setini & 1) Y = ppu->field == 0 ? 2 * Y + 1 : 2 * Y;  // interlace: the field's row
    Y = (Y + r.vofs[layer]) & 0x3FF;
    int map_mask = (r.bgsc[layer] & 1) ? 1023 : 511;
    int odd = screen == 0;
    PpuSpanList spans;
    ppu_layer_spans(&spans, ppu, layer, line, screen);
    uint16_t* words = out + PPU_LINE_ORIGIN;
    HalfRow half;
    for (int i = 0; i < spans.count; i++) {
        if ((spans.hidden >> i) & 1) continue;
        for (int x = spans.bounds[i]; x < spans.bounds[i + 1]; x++) {
            int X = ((2 * (x + r.hofs[layer]) + odd) & 0x3FF) & map_mask;
            int key = (X >> 3) | (Y << 7);
            if (key != half.key) {
                half.key = key;
                fetch_half_row<kBpp>(ppu, &half, layer, X, Y, high, low);
            }
            uint8_t colour = half.colours[X & 7];
            if (colour && words[x] < half.word) words[x] = (uint16_t)(half.word + colour);
        }
    }
}

}  // namespace

void ppu_draw_bg_mode5(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low) {
    uint8_t on = (screen ? ppu->regs.ts : ppu->regs.tm) & g_runtime_options.layer_mask;
    if (!((on >> layer) & 1)) return;
    if (layer == 0) draw_layer<4>(ppu, out, line, screen, layer, high, low);
    else draw_layer<2>(ppu, out, line, screen, layer, high, low);
}
