// The span renderer's sprite step: the OBJ line, already ranked by its
// words, goes into a screen line over the spans its window leaves visible.
#include <cstring>

#include "runtime/common/runtime_options.h"
#include "runtime/ppu/ppu_span.h"

void ppu_draw_obj_layer(Ppu* ppu, int line, int screen, int copy) {
    uint8_t on = (screen ? ppu->regs.ts : ppu->regs.tm) & g_runtime_options.layer_mask;
    if (!(on & 0x10)) return;
    uint16_t* out = screen ? ppu->sub_line : ppu->main_line;
    PpuSpanList spans;
    ppu_layer_spans(&spans, ppu, 4, line, screen);
    for (int i = 0; i < spans.count; i++) {
        if ((spans.hidden >> i) & 1) continue;
        int from = PPU_LINE_ORIGIN + spans.bounds[i], to = PPU_LINE_ORIGIN + spans.bounds[i + 1];
        if (copy) {
            memcpy(out + from, ppu->obj_line + from, (size_t)(to - from) * sizeof(uint16_t));
            continue;
        }
        for (int p = from; p < to; p++)
            if (ppu->obj_line[p] > out[p]) out[p] = ppu->obj_line[p];
    }
}
