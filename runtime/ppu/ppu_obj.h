// Sprites: per-line evaluation into the OBJ line buffer, and the
// pre-evaluation cache that run-ahead snapshots carry.
#pragma once
#include <cstdint>
#include "runtime/ppu/ppu.h"

// OBJ line word of a backdrop (no sprite) column.
constexpr uint16_t kPpuBackdropWord = 0x0500;

int ppu_obj_x(const Ppu* ppu, int oam_word_index);
void ppu_preevaluate_obj(Ppu* ppu, int line);
// Evaluates and draws the sprites of line L' (the drawn line minus 1);
// returns 1 when at least one sprite tile was on the line.
int ppu_evaluate_obj_line(Ppu* ppu, int line);
void ppu_reset_obj_cache(Ppu* ppu);
