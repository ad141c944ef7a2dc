// The scheduler's hot entry: most catch-ups of one CPU instruction end on the
// same line before any event, and need none of the full step's work.
#pragma once
#include <cstdint>

#include "runtime/machine/snes.h"

// The first clock the beam cannot be brought to within its line from
// where it stands: the line end, the HDMA point, the auto-read start and
// the line's timer-IRQ point (one already behind the beam stops it at
// once), the machine's settings read as they are.
inline uint64_t snes_beam_line_limit(const Snes* snes) {
    const uint64_t clock = snes->clock;
    const uint32_t h = snes->hpos, v = snes->vpos;
    if (snes->auto_joypad_enabled && v == kVblankLine && h == 0) return clock + 1;
    const uint32_t end = v < kVblankLine && h < kHdmaPointH ? kHdmaPointH : kMasterCyclesPerLine;
    uint64_t limit = clock + (uint32_t)(end - h);
    if (!snes->irq_evaluation_off && (snes->hirq_enabled || snes->virq_enabled)) {
        const bool line_matches = snes->virq_enabled ? v == snes->vtime : true;
        const uint32_t p = snes->hirq_enabled ? (uint32_t)snes->htime * 4 : 0;
        if (line_matches && p < kMasterCyclesPerLine) {
            const uint64_t irq_limit = p >= h ? clock + (p - h) + 1 : clock + 1;
            if (irq_limit < limit) limit = irq_limit;
        }
    }
    return limit;
}

// Moves the beam to target, short of snes_beam_line_limit: within such a
// span the full step only moves the beam, the clock and the auto-read busy
// count, so this is the same work.
inline void snes_beam_move_within_line(Snes* snes, uint64_t target) {
    const uint32_t e = (uint32_t)(target - snes->clock);
    if (snes->auto_joypad_busy > 0)
        snes->auto_joypad_busy = snes->auto_joypad_busy > e ? (uint16_t)(snes->auto_joypad_busy - e) : 0;
    snes->hpos = (uint16_t)(snes->hpos + e);
    snes->vblank = snes_line_in_vblank(snes->vpos);
    snes->clock = target;
}

// Brings the beam to target within its line and returns true, or returns
// false and leaves everything for the full step.
inline bool snes_catch_up_within_line(Snes* snes, uint64_t target) {
    if (target <= snes->clock) return target == snes->clock;
    if (target >= snes_beam_line_limit(snes)) return false;
    snes_beam_move_within_line(snes, target);
    return true;
}
