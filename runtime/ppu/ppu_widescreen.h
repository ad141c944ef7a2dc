// Widescreen output geometry.
#pragma once
#include <cstdint>

struct Ppu;

// Margin and both extents become n (clamped to 272).
void ppu_set_widescreen(Ppu* ppu, uint32_t n);
// The margin becomes n (clamped to 272), both extents 0.
void ppu_set_widescreen_margin(Ppu* ppu, uint32_t n);
