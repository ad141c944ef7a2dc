// Per-pixel renderer: every output pixel on its own, all eight BG modes
// with mode 7, offset-per-tile and hi-res, windows, colour math and
// brightness. No allocation: the hot path reads the record only.
#include <cstring>

#include "runtime/common/runtime_options.h"
#include "runtime/ppu/ppu_render.h"

namespace {

// Computes each output pixel by walking the layers front to back until one gives an opaque colour,
// then applies the colour window, colour math and brightness. The main screen is resolved first,
// and the sub screen only when the math needs it. Background lookups return a palette index, with
// 0 meaning transparent or of the wrong priority, so the walk simply goes on. The OBJ line and
// color_lut must be ready before a line is drawn, and mode 7 also needs its line origins.
struct LayerSlot {
    uint8_t layer;  // 0-3 BG1-BG4, 4 OBJ
    uint8_t priority;
};

// Front to back, per pseudo-mode.
constexpr LayerSlot kOrder0[] = {{4, 3}, {0, 1}, {1, 1}, {4, 2}, {0, 0}, {1, 0},
                                 {4, 1}, {2, 1}, {3, 1}, {4, 0}, {2, 0}, {3, 0}};
constexpr LayerSlot kOrder1[] = {{4, 3}, {0, 1}, {1, 1}, {4, 2}, {0, 0},
                                 {1, 0}, {4, 1}, {2, 1}, {4, 0}, {2, 0}};
constexpr LayerSlot kOrder2[] = {{4, 3}, {0, 1}, {4, 2}, {1, 1}, {4, 1}, {0, 0}, {4, 0}, {1, 0}};
constexpr LayerSlot kOrder6[] = {{4, 3}, {0, 1}, {4, 2}, {4, 1}, {0, 0}, {4, 0}};
// Mode 7 has one BG1 slot because mode7_pixel ignores the priority for layer 0.
constexpr LayerSlot kOrder7[] = {{4, 3}, {4, 2}, {4, 1}, {0, 0}, {4, 0}};
// Mode 1 with BGMODE bit 3 set: the high-priority tiles of BG3 move in front of every sprite.
constexpr LayerSlot kOrder8[] = {{2, 1}, {4, 3}, {0, 1}, {1, 1}, {4, 2},
                                 {0, 0}, {1, 0}, {4, 1}, {4, 0}, {2, 0}};
// Mode 7 with EXTBG: BG2 appears twice, around BG1, since bit 7 of each of its pixels is the
// priority.
constexpr LayerSlot kOrder9[] = {{4, 3}, {4, 2}, {1, 1}, {4, 1}, {0, 0}, {4, 0}, {1, 0}};

struct LayerOrder {
    const LayerSlot* slots;
    int count;
};
#define ORDER(a) {a, (int)(sizeof(a) / sizeof(a[0]))}
// Indexed by the result of ppu_pseudo_mode; modes 2 to 5 share one order.
constexpr LayerOrder kOrders[10] = {ORDER(kOrder0), ORDER(kOrder1), ORDER(kOrder2), ORDER(kOrder2),
                                    ORDER(kOrder2), ORDER(kOrder2), ORDER(kOrder6), ORDER(kOrder7),
                                    ORDER(kOrder8), ORDER(kOrder9)};
#undef ORDER

// Bits per pixel of BG1-BG4 by pseudo-mode; 5 = no such layer.
constexpr uint8_t kBpp[10][4] = {{2, 2, 2, 2}, {4, 4, 2, 5}, {4, 4, 5, 5}, {8, 4, 5, 5},
                                 {8, 2, 5, 5}, {4, 2, 5, 5}, {4, 5, 5, 5}, {8, 5, 5, 5},
                                 {4, 4, 2, 5}, {8, 7, 5, 5}};

inline int mosaic_size(const Ppu* ppu) { return ppu->regs.mosaic >> 4; }

// A size of 0 means blocks of one pixel and counts as off even with the layer's bit set. This
// matters in modes 5 and 6, where mosaic changes which half-dot is sampled.
inline bool mosaic_on(const Ppu* ppu, int layer) {
    return (ppu->regs.mosaic & (1 << layer)) && mosaic_size(ppu) >= 1;
}

// Sign-extends a 13-bit register: 0x1FFF becomes -1 and 0x1000 becomes -4096.
inline int32_t sext13(uint16_t v) { return (int32_t)((uint32_t)v << 19) >> 19; }

// Folds a difference of two 13-bit values to -1024..1023, taking the sign from bit 13: 1500
// becomes 476 and -1500 becomes -476.
inline int32_t clip10(int32_t v) { return (v & 0x2000) ? (v | ~0x3FF) : (v & 0x3FF); }

// Mode 7 colour of BG1 (layer 0) or, in the EXTBG mode, BG2 (layer 1).
int mode7_pixel(const Ppu* ppu, int x, int layer, int priority) {
    const PpuRegisterBlock& r = ppu->regs;
    // The mosaic is applied before the flip, so its blocks are counted from the screen's own
    // columns.
    if (mosaic_on(ppu, layer)) x = ppu_mosaic_column(x, mosaic_size(ppu));
    if (r.m7sel & 1) x = 255 - x;
    // X and Y have 8 fraction bits. X = 0x0A80 is pixel 10.5, which gives tile column 1 and pixel
    // column 2 within it.
    int32_t X = r.m7a * x + ppu->m7_origin_x;
    int32_t Y = r.m7c * x + ppu->m7_origin_y;
    int pixel;
    // The map is 1024 pixels square, 0x40000 in this format; the unsigned casts make negative
    // coordinates fail the same test. With M7SEL bit 7 clear, outside coordinates wrap through the
    // 0x7F masks. The low byte of a VRAM word holds the map and the high byte the pixels.
    if (((uint32_t)X < 0x40000 && (uint32_t)Y < 0x40000) || !(r.m7sel & 0x80)) {
        uint32_t tile = ppu->vram[((((uint32_t)Y >> 11) & 0x7F) << 7) | (((uint32_t)X >> 11) & 0x7F)] & 0xFF;
        pixel = ppu->vram[(tile * 64 + ((Y >> 8) & 7) * 8 + ((X >> 8) & 7)) & 0x7FFF] >> 8;
    } else if (r.m7sel & 0x40) {
        // Outside the map with bit 6 set, tile 0 is repeated; otherwise the outside is
        // transparent.
        pixel = ppu->vram[((Y >> 8) & 7) * 8 + ((X >> 8) & 7)] >> 8;
    } else {
        pixel = 0;
    }
    if (layer == 0) return pixel;
    // For BG2, bit 7 selects the priority slot and only the low 7 bits are colour.
    if (((pixel >> 7) & 1) != priority) return 0;
    return pixel & 0x7F;
}

// Offset-per-tile: BG3's map replaces the scroll of BG1/BG2 per column.
void offset_per_tile(Ppu* ppu, int mode, int layer, int* X, int* Y, int line_y) {
    const PpuRegisterBlock& r = ppu->regs;
    uint16_t hofs = r.hofs[layer];
    // Counts tile columns across the screen, 0 being the leftmost, possibly partial one. With hofs
    // 5 and x 10, X is 15 and c is 1. Mode 6 counts in columns of 16 half-dots.
    int c = mode == 6 ? (*X - ((2 * hofs) & ~15) - (*X & 15)) >> 4 : (*X - (hofs & ~7)) >> 3;
    // The leftmost column keeps the layer's own scroll; column 1 uses the first BG3 entry.
    if (c < 1) return;
    int column = r.hofs[2] + 8 * (c - 1);
    uint16_t hentry = ppu_tilemap_entry(ppu, column, r.vofs[2]);
    uint16_t ventry = 0;
    if (mode == 4) {
        // Mode 4 has one entry per column, and bit 15 says whether it is the vertical or the
        // horizontal offset. The other modes read a second entry 8 lines lower.
        if (hentry & 0x8000) {
            ventry = hentry;
            hentry = 0;
        }
    } else {
        ventry = ppu_tilemap_entry(ppu, column, r.vofs[2] + 8);
    }
    // Bit 13 of an entry enables it for BG1 and bit 14 for BG2.
    uint16_t applies = (uint16_t)(0x2000 << layer);
    if (hentry & applies) {
        // The entry replaces the coarse scroll while the fine position within the tile is kept: c
        // = 1 and entry 0x2010 give base 24, so an X of 15 becomes 31.
        int base = c * 8 + (hentry & 0x3F8);
        *X = mode == 6 ? 2 * base + (*X & 15) : base + (*X & 7);
    }
    // line_y has no vertical scroll in it yet, so the entry replaces vofs instead of adding to it.
    // The flag bits still in ventry disappear when the caller masks Y to 10 bits.
    if (ventry & applies) *Y = line_y + ventry;
}

int bg_color_index(Ppu* ppu, int x, int line, int layer, int priority, int sub_screen) {
    const PpuRegisterBlock& r = ppu->regs;
    int mode = r.bgmode & 7;
    if (mode == 7) return mode7_pixel(ppu, x, layer, priority);
    int X = x, Y = line;
    bool mosaic = mosaic_on(ppu, layer);
    // Snapping comes before the scroll is added, which keeps the blocks fixed to the screen while
    // the map moves.
    if (mosaic) {
        X = ppu_mosaic_column(X, mosaic_size(ppu));
        Y = ppu_mosaic_line(ppu, line);
    }
    X += r.hofs[layer];
    if (mode == 5 || mode == 6) {
        // Hi-res has two half-dots per pixel: the sub screen takes the even one and the main
        // screen the odd one, or the even one too under mosaic. The scroll is doubled as well: x 3
        // with hofs 2 samples 11 for main and 10 for sub.
        X = (!sub_screen && !mosaic) ? 2 * X + 1 : 2 * X;
        // Interlace doubles the line before vofs is added, so the vertical scroll counts
        // interlaced lines.
        if (r.setini & 1) Y = (ppu->field == 0 && !mosaic) ? 2 * Y + 1 : 2 * Y;
    }
    int line_y = Y;
    Y += r.vofs[layer];
    if ((mode == 2 || mode == 4 || mode == 6) && layer < 2) offset_per_tile(ppu, mode, layer, &X, &Y, line_y);
    return ppu_bg_tile_pixel(ppu, X & 0x3FF, Y & 0x3FF, layer, priority);
}

// Bits 0-7 give the upper bits of the three channels, and bits 8-10, the tile's palette number,
// add one lower bit to each. Index 0x1FF gives red 30, green 28, blue 24.
void direct_color(int i, int* red, int* green, int* blue) {
    *red = ((i & 7) << 2) | ((i >> 7) & 2);
    *green = (((i >> 7) & 4) | (i & 0x38)) >> 1;
    *blue = (((i >> 5) & 0x20) | (i & 0xC0)) >> 3;
}

void split_color(uint16_t c, int* red, int* green, int* blue) {
    *red = c & 31;
    *green = (c >> 5) & 31;
    *blue = (c >> 10) & 31;
}

}  // namespace

// Works out the part of the mode 7 transform that is constant along a line. It must run before any
// mode7_pixel call of that line, which only adds m7a * x and m7c * x.
void ppu_mode7_line_origins(Ppu* ppu, int line) {
    const PpuRegisterBlock& r = ppu->regs;
    int32_t cx = sext13(r.m7x), cy = sext13(r.m7y);
    int32_t h = clip10(sext13(r.m7hofs) - cx);
    int32_t v = clip10(sext13(r.m7vofs) - cy);
    int32_t y = line;
    // BG1's mosaic bit decides the vertical mosaic for both layers, since they share these
    // origins.
    if (mosaic_on(ppu, 0)) y = ppu_mosaic_line(ppu, line);
    if (r.m7sel & 2) y = 255 - y;
    // Each product loses its low 6 bits separately, so combining the terms before masking would
    // change the result. With m7a = 0x100, m7b = 0, hofs = 0 and centre 128, h is -128 and the
    // origin 0, so column x maps to x.
    ppu->m7_origin_x = ((h * r.m7a) & ~63) + ((r.m7b * y) & ~63) + ((v * r.m7b) & ~63) +
                       (int32_t)((uint32_t)cx << 8);
    ppu->m7_origin_y = ((h * r.m7c) & ~63) + ((y * r.m7d) & ~63) + ((v * r.m7d) & ~63) +
                       (int32_t)((uint32_t)cy << 8);
}

// Gives the two layouts that need their own layer order the numbers 8 and 9; the result indexes
// kOrders and kBpp, not the hardware mode tables.
int ppu_pseudo_mode(const Ppu* ppu) {
    int mode = ppu->regs.bgmode & 7;
    if (mode == 1 && (ppu->regs.bgmode & 8)) return 8;
    if (mode == 7 && (ppu->regs.setini & 0x40)) return 9;
    return mode;
}

// Reads an entry of BG3's map, whatever layer is being drawn, with BG3's tile size from BGMODE bit
// 6.
uint16_t ppu_tilemap_entry(Ppu* ppu, int column, int row) {
    const PpuRegisterBlock& r = ppu->regs;
    int shift = (r.bgmode & 0x40) ? 4 : 3;
    int tx = (column & 0x3FF) >> shift, ty = (row & 0x3FF) >> shift;
    uint8_t sc = r.bgsc[2];
    uint32_t addr = (sc >> 2) * 1024u + (ty & 31) * 32 + (tx & 31);
    if ((sc & 1) && (tx & 32)) addr += 1024;
    // Each screen is 1024 words. In a 64x64 map the lower pair follows both upper ones, hence
    // 2048; in a 32x64 map it is the next screen. BGSC 7 with tile (33, 33) gives 1024 + 33 + 1024
    // + 2048 = 4129.
    if ((sc & 2) && (ty & 32)) addr += (sc & 1) ? 2048 : 1024;
    return ppu->vram[addr & 0x7FFF];
}

int ppu_bg_tile_pixel(Ppu* ppu, int x, int y, int layer, int priority) {
    const PpuRegisterBlock& r = ppu->regs;
    int mode = r.bgmode & 7;
    bool big = (r.bgmode >> (4 + layer)) & 1;
    // Modes 5 and 6 always use tiles 16 dots wide; their height still follows the size bit.
    int tw_shift = (big || mode == 5 || mode == 6) ? 4 : 3;
    int th_shift = big ? 4 : 3;
    uint8_t sc = r.bgsc[layer];
    int map_width = ((sc & 1) ? 64 : 32) << tw_shift;
    x %= map_width;
    if (x < 0) x += map_width;
    int tx = x >> tw_shift, ty = y >> th_shift;
    uint32_t addr = (sc >> 2) * 1024u + (ty & 31) * 32 + (tx & 31);
    if ((sc & 1) && (tx & 32)) addr += 1024;
    if ((sc & 2) && (ty & 32)) addr += (sc & 1) ? 2048 : 1024;
    uint16_t entry = ppu->vram[addr & 0x7FFF];
    // A tile of the other priority counts as transparent here and is found when the walk reaches
    // its own slot.
    if (((entry >> 13) & 1) != priority) return 0;
    bool hflip = entry & 0x4000, vflip = entry & 0x8000;
    uint32_t tile = entry & 0x3FF;
    // A 16-dot tile is made of 8-dot ones: +1 to the right, +16 below. Flipping swaps the halves
    // as well as the pixels, so the right half of a flipped tile uses the unmodified number.
    if (tw_shift == 4 && (((x & 8) != 0) != hflip)) tile += 1;
    if (th_shift == 4 && (((y & 8) != 0) != vflip)) tile += 16;
    tile &= 0x3FF;
    int row = vflip ? 7 - (y & 7) : (y & 7);
    int bit = hflip ? (x & 7) : 7 - (x & 7);
    int bpp = kBpp[mode][layer];
    uint8_t nba = layer < 2 ? r.bg12nba : r.bg34nba;
    uint32_t nibble = (layer & 1) ? nba >> 4 : nba & 15;
    // A tile takes bpp * 4 words. Nibble 2, tile 3, 4 bits per pixel and row 5 give 8192 + 48 + 5
    // = 8245.
    uint32_t base = ((nibble * 4096u) & 0x7FFF) + tile * bpp * 4 + row;
    int color = 0;
    for (int plane = 0; plane < bpp; plane += 2) {
        // Each word holds two planes, one per byte, and the next pair lies 8 words further on.
        uint16_t w = ppu->vram[(base + plane * 4) & 0x7FFF];
        color |= ((w >> bit) & 1) << plane;
        color |= ((w >> (8 + bit)) & 1) << (plane + 1);
    }
    // This test must precede the palette offset, or colour 0 of palettes 1-7 would become opaque.
    if (color == 0) return 0;
    int palette = (entry >> 10) & 7;
    // In mode 0 each layer has its own 32 colours: BG3, palette 3, colour 1 gives 1 + 12 + 64 =
    // 77.
    if (bpp == 2) return color + palette * 4 + (mode == 0 ? layer * 32 : 0);
    if (bpp == 4) return color + palette * 16;
    // The palette goes above bit 7 for direct_color; the CGRAM lookup masks it away.
    return color + palette * 256;
}

int ppu_bg_pixel(Ppu* ppu, int x, int line, int sub_screen, int* red, int* green, int* blue) {
    const PpuRegisterBlock& r = ppu->regs;
    int pseudo = ppu_pseudo_mode(ppu);
    uint8_t screen = (sub_screen ? r.ts : r.tm) & g_runtime_options.layer_mask;
    uint8_t windowed = sub_screen ? r.tsw : r.tmw;
    const LayerOrder& order = kOrders[pseudo];
    for (int i = 0; i < order.count; i++) {
        int layer = order.slots[i].layer, priority = order.slots[i].priority;
        uint8_t bit = (uint8_t)(1 << layer);
        if (!(screen & bit)) continue;
        if ((windowed & bit) && ppu_window_test(ppu, layer, x)) continue;
        if (layer == kPpuLayerObj) {
            uint16_t w = ppu->obj_line[PPU_LINE_ORIGIN + x];
            // The top four bits of an OBJ word are priority * 4 + 2, so a backdrop word, 0x0500,
            // matches no slot.
            if ((w >> 12) != priority * 4 + 2 || (w & 0xFF) == 0) continue;
            int index = w & 0xFF;
            split_color(ppu->cgram[index], red, green, blue);
            // Indexes below 192 are sprite palettes 0-3, which get a layer code of their own.
            return index < 192 ? kPpuLayerObjNoMath : kPpuLayerObj;
        }
        int index = bg_color_index(ppu, x, line, layer, priority, sub_screen);
        if (index == 0) continue;
        // EXTBG's BG2 is listed with 7 bits so that this test keeps it on the palette.
        if ((r.cgwsel & 1) && kBpp[pseudo][layer] == 8) direct_color(index, red, green, blue);
        else split_color(ppu->cgram[index & 0xFF], red, green, blue);
        return layer;
    }
    split_color(ppu->cgram[0], red, green, blue);
    return kPpuLayerBackdrop;
}

void ppu_render_pixel(Ppu* ppu, int x, int line) {
    const PpuRegisterBlock& r = ppu->regs;
    // x may be negative down to -ws_left; the margin offset keeps the pointer inside the row.
    uint32_t* out = ppu_output_row(ppu, line) + ppu->ws_margin + x;
    if (r.inidisp & 0x80) {
        *out = 0;
        return;
    }
    int red, green, blue;
    int layer = ppu_bg_pixel(ppu, x, line, 0, &red, &green, &blue);
    int w = ppu_window_test(ppu, kPpuWindowColor, x);
    int clip = (r.cgwsel >> 6) & 3;
    // Clipping only blackens the main colour before the math, so the sub or fixed colour can still
    // be added to it.
    if (clip == 3 || (clip == 1 && !w) || (clip == 2 && w)) red = green = blue = 0;
    int allow = (r.cgwsel >> 4) & 3;
    // The layer comparison shuts out codes past the backdrop before the shift uses them. The allow
    // field means always, inside the window, outside it, or never.
    bool math = layer <= kPpuLayerBackdrop && ((r.cgadsub >> layer) & 1) &&
                (allow == 0 || (allow == 1 && w) || (allow == 2 && !w));
    if (math) {
        int ar, ag, ab;
        bool sub_backdrop = false;
        if (r.cgwsel & 2) {
            int sub_layer = ppu_bg_pixel(ppu, x, line, 1, &ar, &ag, &ab);
            sub_backdrop = sub_layer == kPpuLayerBackdrop;
        }
        // A transparent sub screen falls back to the fixed colour, and that case also skips the
        // halving below.
        if (!(r.cgwsel & 2) || sub_backdrop) split_color(r.coldata, &ar, &ag, &ab);
        if (r.cgadsub & 0x80) {
            red -= ar;
            green -= ag;
            blue -= ab;
        } else {
            red += ar;
            green += ag;
            blue += ab;
        }
        // Halving before the clamp keeps the precision of the sum: 20 + 30 gives 25, where
        // clamping first would give 15.
        if ((r.cgadsub & 0x40) && !sub_backdrop) {
            red >>= 1;
            green >>= 1;
            blue >>= 1;
        }
        red = red > 31 ? 31 : (red < 0 ? 0 : red);
        green = green > 31 ? 31 : (green < 0 ? 0 : green);
        blue = blue > 31 ? 31 : (blue < 0 ? 0 : blue);
    }
    const uint8_t* lut = ppu->color_lut;
    *out = (uint32_t)lut[blue] | ((uint32_t)lut[green] << 8) | ((uint32_t)lut[red] << 16);
}

void ppu_render_line_pixels(Ppu* ppu, int line) {
    uint32_t* row = ppu_output_row(ppu, line);
    int m = ppu->ws_margin;
    int width = 256 + 2 * m;
    if (ppu->regs.inidisp & 0x80) {
        memset(row, 0, (size_t)width * 4);
        return;
    }
    int mode = ppu->regs.bgmode & 7;
    int first = -(int)ppu->ws_left, last = 255 + ppu->ws_right;
    // Hi-res modes draw only the 256 standard columns; the widescreen margins stay black.
    if (mode == 5 || mode == 6) first = 0, last = 255;
    if (mode == 7) ppu_mode7_line_origins(ppu, line);
    // Columns outside the drawn range are cleared on both sides, as the row may still hold older
    // pixels.
    if (m + first > 0) memset(row, 0, (size_t)(m + first) * 4);
    if (m + last + 1 < width) memset(row + m + last + 1, 0, (size_t)(width - (m + last + 1)) * 4);
    for (int x = first; x <= last; x++) ppu_render_pixel(ppu, x, line);
}
