// The master-clock scheduler: moves the beam and raises the events inside
// the span (HDMA point, vertical blank, frame wrap, timer IRQ, auto-read).
#include "runtime/machine/dma.h"
#include "runtime/machine/joypad.h"
#include "runtime/machine/scheduler.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu_journal.h"

// Moves the beam in spans that end at the next event or when the request runs out. Returns the
// cycles moved, fewer than asked only when a timer IRQ stops it. The caller must add the result to
// snes->clock.
uint32_t snes_scheduler_step(Snes* snes, uint32_t cycles) {
    uint32_t h = snes->hpos;
    uint32_t v = snes->vpos;
    uint32_t n = cycles;
    uint32_t done = 0;
    while (n > 0) {
        uint32_t e = kMasterCyclesPerLine - h;
        // Splitting here lets HDMA run exactly at its point: 100 cycles from h = 1000 on a visible
        // line become spans of 24 and 76.
        if (v < kVblankLine && h < kHdmaPointH && kHdmaPointH - h < e) e = kHdmaPointH - h;
        if (n < e) e = n;

        // Spans break at line ends, so a beam running into this line starts a span at h = 0 and
        // cannot step over the read.
        if (snes->auto_joypad_enabled && v == kVblankLine && h == 0) {
            snes->auto_joypad_busy = kAutoJoypadBusyCycles;
            joypad_auto_read(snes);
        }

        if (!snes->irq_evaluation_off && (snes->hirq_enabled || snes->virq_enabled)) {
            bool line_matches = snes->virq_enabled ? v == snes->vtime : true;
            // htime counts dots of four master cycles. A value of 341 gives 1364, the line length,
            // and so never matches.
            uint32_t p = snes->hirq_enabled ? (uint32_t)snes->htime * 4 : 0;
            if (line_matches && p < kMasterCyclesPerLine) {
                if (p < h) {
                    uint32_t key = v << 16 | p;
                    // The point is already behind the beam, so no IRQ is raised, only a late
                    // count. The key holds line and point, so further spans on the same line do
                    // not count it again.
                    if (!snes->irq_seen && key != snes->irq_late_key) {
                        snes->irq_late_count++;
                        snes->irq_late_key = key;
                        snes->irq_late_line = (uint16_t)v;
                        snes->irq_late_by = (uint16_t)(h - p);
                    }
                } else if (p < h + e) {
                    // The beam stops one cycle after the IRQ point; the busy
                    // window only loses the cycles that really passed.
                    uint32_t advanced = p - h + 1;
                    snes->auto_joypad_busy = snes->auto_joypad_busy > advanced
                                                 ? (uint16_t)(snes->auto_joypad_busy - advanced)
                                                 : 0;
                    snes->irq_count++;
                    snes->irq_flag = 1;
                    snes->irq_seen = 1;
                    // One past the point keeps the next call from raising the same IRQ. p is a
                    // multiple of four, so p + 1 never equals 1024 or 1364 and this early return
                    // skips no HDMA or line-end work.
                    snes->hpos = (uint16_t)(p + 1);
                    snes->vpos = (uint16_t)v;
                    snes->vblank = snes_line_in_vblank(v);
                    return done + advanced;
                }
            }
        }

        if (snes->auto_joypad_busy > 0) {
            snes->auto_joypad_busy = snes->auto_joypad_busy > e ? (uint16_t)(snes->auto_joypad_busy - e) : 0;
        }

        h += e;
        n -= e;
        done += e;

        if (v < kVblankLine && h == kHdmaPointH && !snes->hdma_by_render) dma_hdma_line(snes->dma);

        if (h == kMasterCyclesPerLine) {
            h = 0;
            if (v == kVblankLine - 1) {
                snes->nmi_flag = 1;
                ppu_journal_flip(snes->ppu);
            }
            v++;
            if (v == kLinesPerFrame) {
                v = 0;
                snes->nmi_flag = 0;
                if (!snes->hdma_by_render) dma_hdma_init(snes->dma);
                // A frame that ends with a timer enabled but no IRQ raised counts as silent.
                if ((snes->hirq_enabled || snes->virq_enabled) && !snes->irq_seen) {
                    snes->irq_silent_frames++;
                    snes->irq_silent_vtime = snes->vtime;
                }
                snes->irq_seen = 0;
            }
        }
    }
    snes->hpos = (uint16_t)h;
    snes->vpos = (uint16_t)v;
    snes->vblank = snes_line_in_vblank(v);
    return done;
}

void snes_advance(Snes* snes, uint32_t cycles) { snes->clock += snes_scheduler_step(snes, cycles); }

// Tries the cheap move within the line first. A target behind the clock pulls only the clock back;
// the beam stays where it is.
void snes_catch_up(Snes* snes, uint64_t target) {
    if (snes->catch_up_off || snes_catch_up_within_line(snes, target)) return;
    if (target < snes->clock) {
        snes->clock = target;
        return;
    }
    while (target > snes->clock) {
        uint64_t remaining = target - snes->clock;
        uint32_t ask = remaining > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)remaining;
        uint32_t ran = snes_scheduler_step(snes, ask);
        snes->clock += ran;
        if (ran < ask) return;  // a timer IRQ fired: the clock lags the target
    }
}

// 0 means that no IRQ is to be waited for: none enabled, one already pending, or a point outside
// the line or frame.
uint32_t snes_cycles_to_irq(const Snes* snes) {
    if (!snes || snes->irq_flag || !(snes->hirq_enabled || snes->virq_enabled)) return 0;
    int64_t h = snes->hpos;
    int64_t v = snes->vpos;
    int64_t p = 0;
    if (snes->hirq_enabled) {
        p = (int64_t)snes->htime * 4;
        if (p >= kMasterCyclesPerLine) return 0;
        // With h = 1000 and htime = 50 the point is 200, so the wait is 200 - 1000 + 1364 = 564.
        // Standing exactly on the point gives a whole line.
        if (!snes->virq_enabled) return (uint32_t)(h < p ? p - h : p - h + kMasterCyclesPerLine);
    }
    int64_t vtime = snes->vtime;
    if (vtime >= kLinesPerFrame) return 0;
    int64_t lines;
    if (v < vtime) {
        lines = vtime - v;
    } else if (v > vtime) {
        lines = vtime - v + kLinesPerFrame;
    } else {
        lines = p > h ? 0 : kLinesPerFrame;
    }
    int64_t result = lines * kMasterCyclesPerLine + p - h;
    return result > 0xFFFFFFFFll ? 0xFFFFFFFFu : (uint32_t)result;
}

uint32_t snes_cycles_to_line(const Snes* snes, uint32_t line) {
    if (!snes || line >= kLinesPerFrame) return 0;
    uint32_t v = snes->vpos;
    uint32_t h = snes->hpos;
    if (v == line && h == 0) return 0;
    // When the beam is already inside the wanted line, this gives 262 lines, so the wait runs to
    // that line's start in the next frame.
    uint32_t lines = v < line ? line - v : line + kLinesPerFrame - v;
    return lines * kMasterCyclesPerLine - h;
}
