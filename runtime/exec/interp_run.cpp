// The bridge's run loop: one run of the interpreter core over the shared
// CpuState, in plain mode (an interrupt handler up to its RTI) or scheduler
// mode (the main program until a deadline or an exit). Each step passes the
// gate (cap, IRQ, deadline), in a scheduler run the wait loop and the spin
// check, then runs the core and acts on the opcodes that hand off or end.
#include "runtime/exec/interp_observer.h"
#include "runtime/exec/interp_replay_record.h"
#include "runtime/exec/interp_replay_run.h"
#include "runtime/exec/interp_run_step.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"

namespace {

// Before a scheduler step: the title's wait loop run in closed form, and
// the spin check. Go: the step runs; Skip: the wait loop left past its BEQ
// (one step done); End: the run ends.
enum class SchedulerCheck { kGo, kSkip, kEnd };

__attribute__((always_inline)) inline SchedulerCheck scheduler_check(InterpRun* run) {
    const Cpu& cpu = run->cpu;
    // The wait loop lies at its two PCs only; the fast path's other
    // conditions are tests without side effects.
    if (run->wait_loop && cpu.PB == run->wait_bank &&
        (cpu.PC == run->wait_pc || cpu.PC == (uint16_t)(run->wait_pc + 2))) {
        interp_bridge().replay.recording = false;
        const WaitLoopPass pass = interp_wait_loop_fast_path(run);
        if (pass == WaitLoopPass::kRunEnds) return SchedulerCheck::kEnd;
        if (pass == WaitLoopPass::kLeft) return SchedulerCheck::kSkip;
    }
    const BridgeBus& bus = interp_bridge().bus;
    if (interp_spin_check(run, bus.write_count, bus.polled_read_count)) {
        interp_replay_end_at_spin(run);
        return SchedulerCheck::kEnd;
    }
    return SchedulerCheck::kGo;
}

// The steps until the run ends. Only a run that is not observed records a
// slice.
template <bool kObserved>
InterpOutcome run_steps(InterpRun& run) {
    BridgeCore& cpu = run.cpu;
    // The machine a run works on stays installed until it ends.
    Snes* const snes = g_snes;
    InterpBridge& bridge = interp_bridge();
    const StepLimits limits = interp_step_limits(&run);
    for (;;) {
        const uint32_t pc = interp_core_pc(&cpu);
        const StepGate gate = interp_step_gate(&run, limits, snes, bridge, cpu.S, cpu.DB, cpu.PB, cpu.flag_i);
        if (__builtin_expect(gate != StepGate::kGo, 0)) return interp_gate_exit(&run, pc, gate);
        if (limits.scheduler) {
            const SchedulerCheck check = scheduler_check(&run);
            if (check == SchedulerCheck::kEnd) return kInterpFinished;
            if (check == SchedulerCheck::kSkip) {
                run.steps++;
                run.steps_run++;
                continue;
            }
        }
        InterpOutcome out;
        if (!interp_run_step<kObserved, !kObserved>(&run, bridge, limits.scheduler, pc, &out)) return out;
    }
}

void start_run(InterpRun& run, CpuState* state, uint32_t entry_pc, uint16_t entry_s, InterpMode mode,
               bool ends_at_rti) {
    Cpu& cpu = run.cpu;
    cpu.context = state;
    cpu.read8 = interp_core_read8;
    cpu.write8 = interp_core_write8;
    cpu.read16 = interp_core_read16;
    cpu.write16 = interp_core_write16;
    interp_load_registers(&cpu, state);
    cpu.PB = (uint8_t)(entry_pc >> 16);
    cpu.PC = (uint16_t)entry_pc;
    cpu.brk_diag = 1;
    cpu.pea_clears_y = 1;
    run.state = state;
    run.entry_pc = entry_pc;
    run.entry_s = entry_s;
    run.scheduler = mode == InterpMode::kScheduler;
    run.ends_at_rti = ends_at_rti;
    run.step_cap = g_runtime_options.interp_step_cap;
    const Cart* cart = g_snes->cart;
    run.coproc_irq = cart && (cart->gsu || cart->cx4 || cart->sa1);
    interp_observe_entry(&run);
    run.observed = interp_observer_wanted(&run);
    interp_record_edge(0, entry_pc, kEdgeEntry, 0, cpu.S);
    if (run.scheduler) {
        interp_spin_clear(&run.spin);
        run.wait_loop = interp_wait_loop();
        if (run.wait_loop) {
            run.wait_bank = (uint8_t)(run.wait_loop->address >> 16);
            run.wait_pc = (uint16_t)run.wait_loop->address;
        }
    }
    const BridgeBus& bus = interp_bridge().bus;
    run.write_mark = bus.write_count;
    run.poll_mark = bus.changed_poll_count;
    run.polled_at_start = bus.polled_read_count;
}

// Whether the run's slice is replayed and recorded: a scheduler slice on a
// fixed ROM map, with the replay switched on in the options. An observed
// run never is: its traces, watches and coverage look at every step, which
// a replay does not make.
bool replays(const InterpRun& run) {
    const Cart* cart = g_snes->cart;
    return g_runtime_options.slice_replay && !run.observed && run.scheduler && cart && cart->rom_pages_static;
}

// The run after its start: observed, or replayed and recorded, or stepped.
InterpOutcome run_to_end(InterpRun& run) {
    // A run nested in a recording one ends that recording.
    interp_bridge().replay.recording = false;
    if (run.observed) return run_steps<true>(run);
    if (replays(run)) {
        InterpOutcome out;
        if (interp_replay_or_record(&run, &out)) return out;
    }
    return run_steps<false>(run);
}

}  // namespace

InterpOutcome interp_bridge_run(CpuState* state, uint32_t entry_pc, uint16_t entry_s, InterpMode mode,
                                bool ends_at_rti) {
    InterpRun one;
    start_run(one, state, entry_pc & 0xFFFFFF, entry_s, mode, ends_at_rti);
    const InterpOutcome outcome = run_to_end(one);
    interp_fold_counters(&one);
    return outcome;
}
