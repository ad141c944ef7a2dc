// Windows as column ranges: each layer's two windows cut its line into at
// most five spans, so drawers and colour math test a window once per span.
#include "runtime/ppu/ppu_render.h"
#include "runtime/ppu/ppu_span.h"

namespace {

void insert_bound(PpuSpanList* list, int at) {
    int n = list->count + 1;  // boundaries in use
    int i = 0;
    while (i < n && list->bounds[i] < at) i++;
    if (i < n && list->bounds[i] == at) return;
    for (int j = n; j > i; j--) list->bounds[j] = list->bounds[j - 1];
    list->bounds[i] = (int16_t)at;
    list->count++;
}

}  // namespace

// BG3 carries the status bar in most games: it stays inside the 256 columns.
int ppu_layer_extent_allowed(const Ppu*, int layer, int, int extent) { return layer == 2 ? 0 : extent; }

void ppu_build_window_spans(PpuSpanList* out, const Ppu* ppu, int layer, int line, int left, int right) {
    const PpuRegisterBlock& r = ppu->regs;
    int f = ppu_layer_extent_allowed(ppu, layer, line, left);
    int e = ppu_layer_extent_allowed(ppu, layer, line, right);
    out->bounds[0] = (int16_t)-f;
    out->bounds[1] = (int16_t)(256 + e);
    out->count = 1;
    out->hidden = 0;

    uint32_t select = r.w12sel | (r.w34sel << 8) | ((uint32_t)r.wobjsel << 16);
    uint32_t nibble = (select >> (layer * 4)) & 15;
    bool enabled[2] = {(nibble & 2) != 0, (nibble & 8) != 0};
    bool invert[2] = {(nibble & 1) != 0, (nibble & 4) != 0};
    int lo[2] = {r.wh[0], r.wh[2]}, hi[2] = {r.wh[1], r.wh[3]};
    if (!enabled[0] && !enabled[1]) return;
    for (int w = 0; w < 2; w++) {
        // Windows that touch a screen edge reach to the end of the extent.
        if (lo[w] == 0) lo[w] = -f;
        if (hi[w] == 255) hi[w] = 255 + e;
        if (!enabled[w] || hi[w] < lo[w]) continue;
        if (lo[w] > -f) insert_bound(out, lo[w]);
        if (hi[w] + 1 < 256 + e) insert_bound(out, hi[w] + 1);
    }
    uint32_t logic = layer < 4 ? (r.wbglog >> (layer * 2)) & 3 : (r.wobjlog >> ((layer - 4) * 2)) & 3;
    for (int i = 0; i < out->count; i++) {
        int start = out->bounds[i];
        bool in[2];
        for (int w = 0; w < 2; w++) {
            in[w] = enabled[w] && lo[w] <= start && start <= hi[w];
            if (enabled[w] && invert[w]) in[w] = !in[w];
        }
        bool hidden;
        if (enabled[0] && enabled[1]) {
            switch (logic) {
            case 0: hidden = in[0] || in[1]; break;
            case 1: hidden = in[0] && in[1]; break;
            case 2: hidden = in[0] != in[1]; break;
            default: hidden = in[0] == in[1]; break;
            }
        } else {
            hidden = in[0] || in[1];
        }
        if (hidden) out->hidden |= (uint8_t)(1 << i);
    }
}

void ppu_layer_spans(PpuSpanList* out, const Ppu* ppu, int layer, int line, int screen) {
    uint8_t windowed = screen ? ppu->regs.tsw : ppu->regs.tmw;
    if (windowed & (1 << layer)) {
        ppu_build_window_spans(out, ppu, layer, line, ppu->ws_left, ppu->ws_right);
        return;
    }
    out->bounds[0] = (int16_t)-ppu_layer_extent_allowed(ppu, layer, line, ppu->ws_left);
    out->bounds[1] = (int16_t)(256 + ppu_layer_extent_allowed(ppu, layer, line, ppu->ws_right));
    out->count = 1;
    out->hidden = 0;
}
