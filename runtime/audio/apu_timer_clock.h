// The three timers' dividers and stage counters, advanced by whole runs of
// cycles. Within a batch run the timers lag behind the unit's cycle and are
// caught up before any access to their registers and when the run ends.
#pragma once
#include <cstdint>

#include "runtime/audio/apu.h"

constexpr uint8_t kApuTimerPeriod[3] = {128, 128, 16};

inline void apu_timer_stage_step(ApuTimer* timer) {
    timer->stage = static_cast<uint8_t>(timer->stage + 1);
    if (timer->stage == timer->target) {
        timer->stage = 0;
        timer->counter = (timer->counter + 1) & 0x0F;
    }
}

// Advances one timer's divider by n cycles; every reload within them counts
// one stage step while the timer is enabled.
inline void apu_timer_advance(ApuTimer* timer, uint32_t period, uint32_t n) {
    uint32_t d = timer->divider;
    if (n <= d) {
        timer->divider = static_cast<uint8_t>(d - n);
        return;
    }
    // Reloads happen at cycle offsets d, d + period, ... below n.
    uint32_t from_first = n - d;
    uint32_t reloads = (from_first - 1) / period + 1;
    timer->divider = static_cast<uint8_t>(period - (from_first - (reloads - 1) * period));
    if (timer->enable) {
        for (uint32_t i = 0; i < reloads; i++) apu_timer_stage_step(timer);
    }
}

// Advancing n cycles and then m equals advancing n + m while enable and
// target stay put, which the register accesses guarantee by catching up first.
inline void apu_timers_catch_up(Apu* apu) {
    uint32_t lag = apu->timer_lag;
    if (lag == 0) return;
    apu->timer_lag = 0;
    for (int t = 0; t < 3; t++) apu_timer_advance(&apu->timer[t], kApuTimerPeriod[t], lag);
}
