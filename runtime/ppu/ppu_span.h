// Span renderer for BG modes 0-3: whole runs of a layer per tile.
#pragma once
#include "runtime/ppu/ppu.h"

void ppu_render_line_spans(Ppu* ppu, int line);
