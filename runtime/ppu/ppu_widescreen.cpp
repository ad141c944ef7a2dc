/*
 * Keeps the margin and both drawn extents consistent, clamping n before it narrows to 16 bits so
 * 65537 cannot wrap to 1.
 */
#include "runtime/ppu/ppu_widescreen.h"

static uint16_t clamp_margin(uint32_t n) {
    return (uint16_t)(n > (uint32_t)PPU_MAX_MARGIN ? PPU_MAX_MARGIN : n);
}

void ppu_set_widescreen(Ppu* ppu, uint32_t n) {
    uint16_t m = clamp_margin(n);
    ppu->ws_margin = m;
    ppu->ws_left = m;
    ppu->ws_right = m;
}

void ppu_set_widescreen_margin(Ppu* ppu, uint32_t n) {
    ppu->ws_margin = clamp_margin(n);
    ppu->ws_left = 0;
    ppu->ws_right = 0;
}
