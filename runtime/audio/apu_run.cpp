// Advancing the sound unit in APU cycles: single cycles, and batches that
// jump from event to event (next instruction, next sample, next due write).
#include "runtime/audio/apu.h"

#include "runtime/audio/apu_timer_clock.h"
#include "runtime/audio/dsp.h"
#include "runtime/audio/spc700.h"

void apu_step_cycle(Apu* apu) {
    apu_apply_due_port_writes(apu);
    if (apu->spc_cycles_left == 0) apu->spc_cycles_left = spc_step(apu->spc);
    apu->spc_cycles_left--;
    if ((apu->sample_phase & 31) == 0) dsp_sample(apu->dsp);
    for (int t = 0; t < 3; t++) apu_timer_advance(&apu->timer[t], kApuTimerPeriod[t], 1);
    apu->apu_cycle++;
    apu->sample_phase++;
}

void apu_run_cycles(Apu* apu, int count) {
    while (count > 0) {
        apu_apply_due_port_writes(apu);
        if (apu->spc_cycles_left == 0) apu->spc_cycles_left = spc_step(apu->spc);
        if ((apu->sample_phase & 31) == 0) dsp_sample(apu->dsp);
        // Up to the next sample, the next due write or the end of the run
        // only instructions happen: nothing else can add a queued write.
        uint32_t span = 32 - (apu->sample_phase & 31);
        if (static_cast<uint32_t>(count) < span) span = static_cast<uint32_t>(count);
        if (apu->queue_write != apu->queue_read) {
            // Apply-due left the oldest entry in the future.
            uint64_t until_due = apu->queue[apu->queue_read & (kApuQueueSize - 1)].due - apu->apu_cycle;
            if (until_due < span) span = static_cast<uint32_t>(until_due);
        }
        uint32_t left = span;
        for (;;) {
            uint32_t batch = apu->spc_cycles_left < left ? apu->spc_cycles_left : left;
            apu->spc_cycles_left = static_cast<uint8_t>(apu->spc_cycles_left - batch);
            apu->timer_lag += batch;
            apu->sample_phase += batch;
            apu->apu_cycle += batch;
            left -= batch;
            if (left == 0) break;
            apu->spc_cycles_left = spc_step(apu->spc);
        }
        count -= static_cast<int>(span);
    }
    apu_timers_catch_up(apu);
}

void apu_run(Apu* apu, int count) { apu_run_cycles(apu, count); }
