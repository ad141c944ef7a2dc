// The scheduler's hot entry: most catch-ups of one CPU instruction end on the
// same line before any event, and need none of the full step's work.
#pragma once
#include <cstdint>

#include "runtime/machine/snes.h"

// Brings the beam to target when the span stops short of the line end, the
// HDMA point, the auto-read start and the line's timer-IRQ point (or one
// already behind the beam), and returns true; false leaves everything for
// the full step. Within such a span the full step only moves the beam, the
// clock and the auto-read busy count, so this is the same work.
inline bool snes_catch_up_within_line(Snes* snes, uint64_t target) {
    uint64_t clock = snes->clock;
    if (target <= clock) return target == clock;
    uint64_t n = target - clock;
    uint32_t h = snes->hpos;
    uint32_t v = snes->vpos;
    uint32_t end = v < kVblankLine && h < kHdmaPointH ? kHdmaPointH : kMasterCyclesPerLine;
    if (n >= (uint32_t)(end - h)) return false;
    if (snes->auto_joypad_enabled && v == kVblankLine && h == 0) return false;
    if (!snes->irq_evaluation_off && (snes->hirq_enabled || snes->virq_enabled)) {
        bool line_matches = snes->virq_enabled ? v == snes->vtime : true;
        uint32_t p = snes->hirq_enabled ? (uint32_t)snes->htime * 4 : 0;
        if (line_matches && p < kMasterCyclesPerLine && p < h + n) return false;
    }
    uint32_t e = (uint32_t)n;
    if (snes->auto_joypad_busy > 0)
        snes->auto_joypad_busy = snes->auto_joypad_busy > e ? (uint16_t)(snes->auto_joypad_busy - e) : 0;
    snes->hpos = (uint16_t)(h + e);
    snes->vblank = v >= kVblankLine;
    snes->clock = target;
    return true;
}

// snes_catch_up with its common case inlined.
inline void snes_catch_up_fast(Snes* snes, uint64_t target) {
    if (!snes->catch_up_off && !snes_catch_up_within_line(snes, target)) snes_catch_up(snes, target);
}
