/*
 * Every line goes straight to the per-pixel renderer, without any spans.
 */
#include "runtime/ppu/ppu_render.h"
#include "runtime/ppu/ppu_span.h"

void ppu_render_line_spans(Ppu* ppu, int line) { ppu_render_line_pixels(ppu, line); }
