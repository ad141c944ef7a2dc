// Widescreen geometry: an output row of 256 + 2M pixels, of which columns
// -left extent to 255 + right extent are drawn, the rest black.
#pragma once
#include <cstdint>
#include "runtime/ppu/ppu.h"

// Margin and both extents become n (clamped to 272).
void ppu_set_widescreen(Ppu* ppu, uint32_t n);
// Margin n (clamped to 272), extents 0: black bars around 256 columns.
void ppu_set_widescreen_margin(Ppu* ppu, uint32_t n);

// The background extension that captures tilemap stores for the margins is
// never enabled in this system: VRAM stores offer it nothing to keep.
inline void ppu_wide_bg_capture_write(Ppu*, uint32_t, uint16_t) {}
