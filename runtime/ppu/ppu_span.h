// Span renderer for BG modes 0-3, 5 and 7: whole runs of a layer per tile.
//
// Each layer writes span pixel words into an 800-word screen line (column x
// at PPU_LINE_ORIGIN + x): bits 0-7 the CGRAM index, bits 8-11 the layer
// colour math looks up, and the whole word ranks the layers, a larger word
// being in front. A layer writes a pixel only where the word already there
// is below its own, so layers may be drawn in any order.
#pragma once
#include <cstdint>
#include "runtime/ppu/ppu.h"

void ppu_render_line_spans(Ppu* ppu, int line);

// The three 5-bit channels of a colour spread into the bytes of one word
// (red 2, green 1, blue 0), for colour math on all three at once.
inline uint32_t ppu_spread_channels(uint16_t c) {
    return (uint32_t)(c & 0x1F) << 16 | (uint32_t)(c & 0x3E0) << 3 | ((c >> 10) & 0x1F);
}
// Output columns from-to of a span with colour math on (keep clear: the
// colour window blacks the main colour out); ppu->cgram_rgb and
// cgram_channels are up to date. main_layers holds every colour math layer
// (bit n layer n, 0-6) the main line may show; sub_backdrop is set when the
// sub line is backdrop only.
void ppu_math_span(Ppu* ppu, uint32_t* out, int from, int to, bool keep, uint8_t main_layers, bool sub_backdrop);
// Draws one screen line (0 main into main_line, 1 sub into sub_line).
void ppu_compose_layers(Ppu* ppu, int line, int screen);
// The active span of a screen line becomes the backdrop word.
void ppu_fill_line_backdrop(Ppu* ppu, uint16_t* screen_line);
// Copies (copy set) or merges the OBJ line into the screen line over the
// spans the OBJ window leaves visible.
void ppu_draw_obj_layer(Ppu* ppu, int line, int screen, int copy);

// Window ranges of one layer on one line: span i runs from bounds[i] to
// bounds[i + 1] - 1; bit i of hidden is set when the window masks span i.
struct PpuSpanList {
    int16_t bounds[6];
    uint8_t count;
    uint8_t hidden;
};

// Window layer 0-3 BG, 4 OBJ, 5 colour window; the list covers columns
// -left to 255 + right as far as the layer may use the extents.
void ppu_build_window_spans(PpuSpanList* out, const Ppu* ppu, int layer, int line, int left, int right);
// How far the layer may draw into one margin: the extent, or 0 for BG3.
int ppu_layer_extent_allowed(const Ppu* ppu, int layer, int line, int extent);
// The spans a layer draws on a screen: its window spans when the screen's
// window bit for it is set, else one span over the extents.
void ppu_layer_spans(PpuSpanList* out, const Ppu* ppu, int layer, int line, int screen);

// A plane byte spread to one bit per pixel byte: pixel k takes bit 7 - k
// (bit k when flipped).
struct PpuPlaneSpread {
    uint64_t normal[256];
    uint64_t flipped[256];
};

constexpr PpuPlaneSpread ppu_make_plane_spread() {
    PpuPlaneSpread t{};
    for (int b = 0; b < 256; b++)
        for (int k = 0; k < 8; k++) {
            if ((b >> (7 - k)) & 1) t.normal[b] |= 1ull << (8 * k);
            if ((b >> k) & 1) t.flipped[b] |= 1ull << (8 * k);
        }
    return t;
}

inline constexpr PpuPlaneSpread kPpuPlaneSpread = ppu_make_plane_spread();

// Background drawers: screen line, line, screen (0 main, 1 sub), layer
// (0-3) and the layer's words for high- and low-priority tiles.
void ppu_draw_bg_2bpp(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low);
void ppu_draw_bg_2bpp_mosaic(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high,
                             uint16_t low);
void ppu_draw_bg_4bpp(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low);
void ppu_draw_bg_4bpp_mosaic(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high,
                             uint16_t low);
void ppu_draw_bg_16x16(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low,
                       int depth);
void ppu_draw_bg_offset_per_tile(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high,
                                 uint16_t low);
void ppu_draw_bg_8bpp(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low);
// Mode 5's BG1 (4 bpp, layer 0) and BG2 (2 bpp, layer 1): the main screen
// draws the odd hi-res columns, the sub screen the even ones.
void ppu_draw_bg_mode5(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low);
// Mode 7's BG1 (layer 0), or BG2 (layer 1) in the EXTBG mode, from the
// line origins in ppu->m7_origin_x/_y; BG1 is drawn at its low word.
void ppu_draw_bg_mode7(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low);
// Pick the 16x16, mosaic or plain drawer of a 2, 4 or 8 bpp layer (8 bpp
// layers are never drawn here with mosaic).
void ppu_bg_line_2bpp(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low,
                      bool mosaic);
void ppu_bg_line_4bpp(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low,
                      bool mosaic);
void ppu_bg_line_8bpp(Ppu* ppu, uint16_t* out, int line, int screen, int layer, uint16_t high, uint16_t low);
