// Window masks: two column ranges per layer, combined by the layer's logic.
#include "runtime/ppu/ppu_render.h"

int ppu_window_test(const Ppu* ppu, int layer, int x) {
    const PpuRegisterBlock& r = ppu->regs;
    uint32_t select = r.w12sel | (r.w34sel << 8) | ((uint32_t)r.wobjsel << 16);
    // Four bits per layer: layer 5 shifts by 20 and so gets bits 4 to 7 of wobjsel.
    uint32_t nibble = (select >> (layer * 4)) & 15;
    bool enable1 = nibble & 2, enable2 = nibble & 8;
    // Columns in the side margins are never masked, even by an inverted window.
    if ((!enable1 && !enable2) || x < 0 || x > 255) return 0;
    // A left edge beyond the right one matches no column, so inversion then selects all 256.
    bool in1 = (r.wh[0] <= x && x <= r.wh[1]) != ((nibble & 1) != 0);
    bool in2 = (r.wh[2] <= x && x <= r.wh[3]) != ((nibble & 4) != 0);
    if (!enable2) return in1;
    if (!enable1) return in2;
    uint32_t logic = layer < 4 ? (r.wbglog >> (layer * 2)) & 3 : (r.wobjlog >> ((layer - 4) * 2)) & 3;
    switch (logic) {
    case 0: return in1 || in2;
    case 1: return in1 && in2;
    case 2: return in1 != in2;
    default: return in1 == in2;
    }
}
