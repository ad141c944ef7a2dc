// The scheduler's hot entry: most catch-ups of one CPU instruction end on the
// same line before any event, and need none of the full step's work.
#pragma once
#include <cstdint>

#include "runtime/machine/snes.h"

// The beam's place and the auto-read busy count, which the catch-up within
// a line moves.
struct SnesBeam {
    uint64_t clock;
    uint32_t hpos;
    uint16_t auto_joypad_busy;
};

// Moves the beam from its clock to target (beyond it) when the span stops
// short of the line end, the HDMA point, the auto-read start and the line's
// timer-IRQ point (or one already behind the beam), the machine's other
// settings read as they are, and returns true; false leaves it.
inline bool snes_beam_within_line(const Snes* snes, SnesBeam* beam, uint64_t target) {
    uint64_t n = target - beam->clock;
    uint32_t h = beam->hpos;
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
    if (beam->auto_joypad_busy > 0)
        beam->auto_joypad_busy = beam->auto_joypad_busy > e ? (uint16_t)(beam->auto_joypad_busy - e) : 0;
    beam->hpos = h + e;
    beam->clock = target;
    return true;
}

inline SnesBeam snes_beam(const Snes* snes) { return SnesBeam{snes->clock, snes->hpos, snes->auto_joypad_busy}; }

// The machine's beam set to one moved within its line.
inline void snes_set_beam(Snes* snes, const SnesBeam& beam) {
    snes->auto_joypad_busy = beam.auto_joypad_busy;
    snes->hpos = (uint16_t)beam.hpos;
    snes->vblank = snes->vpos >= kVblankLine;
    snes->clock = beam.clock;
}

// Brings the beam to target within its line and returns true, or returns
// false and leaves everything for the full step. Within such a span the
// full step only moves the beam, the clock and the auto-read busy count,
// so this is the same work.
inline bool snes_catch_up_within_line(Snes* snes, uint64_t target) {
    if (target <= snes->clock) return target == snes->clock;
    SnesBeam beam = snes_beam(snes);
    if (!snes_beam_within_line(snes, &beam, target)) return false;
    snes_set_beam(snes, beam);
    return true;
}
