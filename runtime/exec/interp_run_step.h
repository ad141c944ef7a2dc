// One step of the run loop after its gate, as the run loop takes it and as
// a replayed slice takes a recorded step that must run for real: the fetch,
// the rows, the core's step, the time, the progress test and what the
// opcode or the core's state asks of the run.
#pragma once
#include <cstdint>

#include "runtime/exec/interp_observer.h"
#include "runtime/exec/interp_replay_record.h"
#include "runtime/exec/interp_step.h"
#include "runtime/exec/interp_step_act.h"

// The step at pc: true when the run goes on, false when it ends as *out
// says. kObserved: the run's observers see it; kRecords: a recording slice
// appends it.
template <bool kObserved, bool kRecords>
__attribute__((always_inline)) inline bool interp_run_step(InterpRun* run, InterpBridge& bridge, bool scheduler,
                                                           uint32_t pc, InterpOutcome* out) {
    BridgeCore& cpu = run->cpu;
    CpuState* const state = run->state;
    [[maybe_unused]] const uint64_t decoded_before = bridge.bus.decoded_read_count;
    bool fetched;
    const uint8_t op = interp_fetch_opcode(cpu, state, pc, &fetched);
    interp_step_rows(run, bridge.rings, pc, op, cpu.S);
    [[maybe_unused]] ObservedStep observed;
    if constexpr (kObserved) interp_observe_before(run, pc, op, &observed);
    run->expected_pc = interp_expected_next(pc, op, &cpu);
    const uint8_t action = kStepActions.by_opcode[op];
    const uint32_t cost = interp_execute_step(bridge, &cpu, state, pc, op, fetched);
    if constexpr (kRecords)
        if (bridge.replay.recording) interp_replay_record_step(run, pc, op, action, cost, decoded_before);
    interp_account_step_inline(bridge, state, cost);
    if constexpr (kObserved) interp_observe_after(run, observed, cost);
    interp_step_done(run, pc, op);

    const bool progress = scheduler && interp_note_progress(run, bridge.bus, state);
    if (__builtin_expect((action | cpu.stopped | cpu.waiting) != 0, 0))
        if (!interp_act_on_step(run, pc, op, action, out)) return false;
    run->steps = progress ? 0 : run->steps + 1;
    run->steps_run++;
    return true;
}
