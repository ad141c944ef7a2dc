// Advancing the sound unit in APU cycles: single cycles, and batches that
// jump from event to event (next instruction, next sample, next due write).
#include "runtime/audio/apu.h"

#include "runtime/audio/dsp.h"
#include "runtime/audio/spc700.h"

static constexpr uint8_t kTimerPeriod[3] = {128, 128, 16};

static inline void apu_timer_stage_step(ApuTimer* timer) {
    timer->stage = static_cast<uint8_t>(timer->stage + 1);
    if (timer->stage == timer->target) {
        timer->stage = 0;
        timer->counter = (timer->counter + 1) & 0x0F;
    }
}

// Advances one timer's divider by n cycles; every reload within them counts
// one stage step while the timer is enabled.
static inline void apu_timer_advance(ApuTimer* timer, uint32_t period, uint32_t n) {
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

void apu_step_cycle(Apu* apu) {
    apu_apply_due_port_writes(apu);
    if (apu->spc_cycles_left == 0) apu->spc_cycles_left = spc_step(apu->spc);
    apu->spc_cycles_left--;
    if ((apu->sample_phase & 31) == 0) dsp_sample(apu->dsp);
    for (int t = 0; t < 3; t++) apu_timer_advance(&apu->timer[t], kTimerPeriod[t], 1);
    apu->apu_cycle++;
    apu->sample_phase++;
}

void apu_run_cycles(Apu* apu, int count) {
    while (count > 0) {
        apu_apply_due_port_writes(apu);
        if (apu->spc_cycles_left == 0) apu->spc_cycles_left = spc_step(apu->spc);
        if ((apu->sample_phase & 31) == 0) dsp_sample(apu->dsp);
        uint32_t batch = 32 - (apu->sample_phase & 31);
        if (apu->spc_cycles_left < batch) batch = apu->spc_cycles_left;
        if (static_cast<uint32_t>(count) < batch) batch = static_cast<uint32_t>(count);
        if (apu->queue_write != apu->queue_read) {
            // Apply-due left the oldest entry in the future.
            uint64_t until_due = apu->queue[apu->queue_read & (kApuQueueSize - 1)].due - apu->apu_cycle;
            if (until_due < batch) batch = static_cast<uint32_t>(until_due);
        }
        for (int t = 0; t < 3; t++) apu_timer_advance(&apu->timer[t], kTimerPeriod[t], batch);
        apu->spc_cycles_left = static_cast<uint8_t>(apu->spc_cycles_left - batch);
        count -= static_cast<int>(batch);
        apu->sample_phase += batch;
        apu->apu_cycle += batch;
    }
}

void apu_run(Apu* apu, int count) { apu_run_cycles(apu, count); }
