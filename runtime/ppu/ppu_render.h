// Line driver and per-pixel renderer. The render loop calls
// ppu_render_line with line 0 for the frame's bookkeeping, then with each
// visible line 1-224; the driver evaluates sprites and hands the line to
// the span renderer (ppu_span.h) or to the per-pixel renderer below.
#pragma once
#include <cstdint>
#include "runtime/ppu/ppu.h"

// Layer numbers ppu_bg_pixel reports.
constexpr int kPpuLayerObj = 4;        // OBJ, colour math allowed
constexpr int kPpuLayerBackdrop = 5;
constexpr int kPpuLayerObjNoMath = 6;  // OBJ palettes 0-3
constexpr int kPpuWindowColor = 5;     // window layer of the colour window

void ppu_render_line(Ppu* ppu, int line);

void ppu_render_line_pixels(Ppu* ppu, int line);
void ppu_render_pixel(Ppu* ppu, int x, int line);
int ppu_bg_pixel(Ppu* ppu, int x, int line, int sub_screen, int* red, int* green, int* blue);
int ppu_bg_tile_pixel(Ppu* ppu, int x, int y, int layer, int priority);
uint16_t ppu_tilemap_entry(Ppu* ppu, int column, int row);
// 1 when the window layer (0-3 BG, 4 OBJ, 5 colour) masks column x.
int ppu_window_test(const Ppu* ppu, int layer, int x);
// The affine position of column 0 of a mode 7 line (m7_origin_x, _y);
// column x adds x times M7A and M7C, mirrored by the horizontal flip.
void ppu_mode7_line_origins(Ppu* ppu, int line);
// BG mode with the BG3-priority and EXTBG variants: 8 and 9.
int ppu_pseudo_mode(const Ppu* ppu);
// Mosaic blocks, alike in both renderers: size + 1 columns aligned to
// picture column 0 and continuing into the margins (each block shows its
// leftmost column), and size + 1 lines counted from the mosaic start line.
inline int ppu_mosaic_column(int x, int size) {
    int r = x % (size + 1);
    return x - (r < 0 ? r + size + 1 : r);
}
inline int ppu_mosaic_line(const Ppu* ppu, int line) {
    return line - (line - ppu->mosaic_start_line) % ((ppu->regs.mosaic >> 4) + 1);
}
// Framebuffer row of visible line L (1-224); picture column x is at margin + x.
inline uint32_t* ppu_output_row(Ppu* ppu, int line) {
    return (uint32_t*)((uint8_t*)ppu->framebuffer + (uint32_t)(line - 1) * ppu->pitch);
}
