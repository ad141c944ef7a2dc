// Decoded 8-bit reads whose value the slice replay can look at without
// making them: work RAM in its own banks ($7E-$7F) and RDNMI ($4210 of the
// system banks). A replayed step that made one such read, and would get
// the recorded value now, is the recorded step plus the read's effects.
#pragma once
#include <cstdint>

#include "runtime/exec/interp_replay.h"

struct CpuState;

// The kind of a read at a 24-bit address (kNone: one the replay makes for real).
InterpPeek interp_peek_kind(uint32_t address);
// Whether the read would answer value now (RDNMI in the bits it drives; the
// others are the open bus, which the step itself leaves there).
bool interp_peek_answers(const CpuState* state, InterpPeek kind, uint32_t address, uint8_t value);
// The read's effects but for the charge, the open bus and the cartridge's
// last access, which the step's record sets.
void interp_peek_read_effects(InterpPeek kind);
