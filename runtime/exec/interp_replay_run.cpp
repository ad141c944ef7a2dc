// Replaying a recorded quiescent scheduler slice in place of the core's
// steps when the next slice starts from the same registers.
#include "runtime/exec/interp_replay_run.h"

#include "runtime/common/runtime_options.h"
#include "runtime/exec/interp_peek.h"
#include "runtime/exec/interp_replay_record.h"
#include "runtime/exec/interp_run_step.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/scheduler.h"
#include "runtime/machine/snes.h"

namespace {

enum ReplayEnd { kReplayReturned, kReplayDiverged };

// What a recorded step leaves, for n steps of cycles CPU cycles in all that
// end with it: the bus's record of its accesses, the open bus, the
// cartridge's last access and the core's counts.
__attribute__((always_inline)) inline void replay_leave_record(InterpRun* run, InterpBridge& bridge, Cart* cart,
                                                               const ReplayStep& last, uint32_t n, uint64_t cycles) {
    bridge.bus.insn_cycles = last.bus_cycles;
    bridge.bus.insn_accesses = last.accesses;
    bridge.runs.interp_pc = last.pc;
    run->state->open_bus = last.open_bus;
    cart->last_access = last.last_access;
    CpuCounters& counters = run->cpu.counters;
    counters.last_opcode_address = last.pc;
    counters.instructions += n;
    counters.cycles += cycles;
}

// A recorded plain-ROM step, from a core whose S is s: its rows, charges
// and counts as the core's step made them, without the core.
__attribute__((always_inline)) inline void replay_recorded_step(InterpRun* run, InterpBridge& bridge,
                                                                const ReplayStep& step, uint16_t s, Cart* cart) {
    interp_step_rows(run, bridge.rings, step.pc, step.op, s);
    run->expected_pc = step.expected_pc;
    replay_leave_record(run, bridge, cart, step, 1, step.cost);
    interp_account_step_inline(bridge, run->state, step.cost);
    interp_step_done(run, step.pc, step.op);
    run->steps++;
    run->steps_run++;
}

// A live step whose one decoded read would answer what it did when the
// record was made: the recorded step, the read's effects and the progress
// check of a live step (no writes, no polled reads: none unless something
// else moved the marks).
__attribute__((always_inline)) inline void replay_peeked_step(InterpRun* run, InterpBridge& bridge,
                                                              const ReplayStep& step, uint16_t s, Cart* cart) {
    interp_peek_read_effects(step.peek);
    replay_recorded_step(run, bridge, step, s, cart);
    if (interp_note_progress(run, bridge.bus, run->state)) run->steps = 0;
}

// The clock every step of a quiet run must end below: the DRAM refresh's
// next whole line, the APU's next flush and, while the beam follows, the
// end of the beam's way within its line.
uint64_t quiet_clock_limit(const Snes* snes, const BridgeBus& bus, uint64_t clock, bool beam_runs) {
    uint64_t limit = snes->dram_refresh.due;
    const uint64_t threshold = g_runtime_options.apu_flush_threshold;
    const uint64_t flush = bus.pending_apu_cycles < threshold ? clock + (threshold - bus.pending_apu_cycles) : clock;
    if (flush < limit) limit = flush;
    if (!beam_runs) return limit;
    const uint64_t beam = snes_beam_line_limit(snes);
    return beam < limit ? beam : limit;
}

// Quiet recorded steps from k on (the gate of step k passed, the core
// before it at core_before): plain-ROM ones, and live ones whose one read
// would answer what it did (replay_peeked_step), as many as keep to the
// fast paths of one step after another: no IRQ to take, no deadline, no
// step cap, no DRAM refresh due, the beam within its line, no APU flush, on
// a board without a clocked coprocessor (which would add IRQ sources and
// time of its own), no progress for a live one to see. Their rows and the
// reads' effects are made one by one as the single steps make them; their
// time, counts and the bus's record of the last of them are set once, to
// what those steps leave. Returns how many it took (0: the step at k goes
// alone).
int replay_quiet_steps(InterpRun* run, InterpBridge& bridge, const SliceReplay& r, int k,
                       const ReplayCore* core_before, StepLimits limits, Snes* snes, Cart* cart) {
    if (cart->clocked_coprocessor) return 0;
    CpuState* state = run->state;
    const bool beam_runs = !snes->catch_up_off, irq = snes->irq_flag;
    const uint64_t start = state->master_clock, beam_from = snes->clock;
    // Beyond its fast path the beam's catch-up would go the full way; a
    // beam ahead of the clock is left to the single steps.
    if (beam_runs && beam_from > start) return 0;
    const uint64_t limit = quiet_clock_limit(snes, bridge.bus, start, beam_runs);
    const uint64_t deadline = bridge.runs.deadline;
    const int32_t steps_before = run->steps;
    // Nothing in the run moves the marks: they stand as a live step would find them.
    const bool progress = bridge.bus.write_count != run->write_mark || bridge.bus.changed_poll_count != run->poll_mark;
    const auto irq_line = [irq] { return irq; };
    uint64_t clock = start, cycles = 0;
    const int quiet_end = k + r.steps[k].quiet_run;
    int j = k;
    for (; j < quiet_end; j++) {
        const ReplayStep& step = r.steps[j];
        // The gate of each step after the first, which is not the run's.
        if (j > k && (interp_step_capped(steps_before + (j - k), limits) ||
                      interp_gate_exit_of(false, true, r.steps[j - 1].core.flag_i, irq_line, clock, deadline) !=
                          StepGate::kGo))
            break;
        const uint64_t after = clock + interp_step_master_cycles(step.cost, step.accesses, step.bus_cycles);
        if (after >= limit) break;
        if (step.live) {
            if (progress || !interp_peek_answers(state, step.peek, step.peek_address, step.peek_value)) break;
            interp_peek_read_effects(step.peek);
        }
        interp_step_rows(run, bridge.rings, step.pc, step.op, j == k ? core_before->S : r.steps[j - 1].core.S);
        run->expected_pc = step.expected_pc;
        interp_step_done(run, step.pc, step.op);
        clock = after;
        cycles += step.cost;
    }
    const int n = j - k;
    if (n == 0) return 0;
    if (n >= 2) {
        // What the last step's gate stored: the core before it.
        const ReplayCore& before_last = r.steps[j - 2].core;
        interp_gate_store(state, before_last.S, before_last.DB, before_last.PB);
    }
    replay_leave_record(run, bridge, cart, r.steps[j - 1], (uint32_t)n, cycles);
    // Within the limit the time of the steps one by one, in one: the
    // refresh, the beam and the APU's pending cycles on their fast paths.
    interp_account_time(bridge, state, cycles, clock - start);
    run->steps += n;
    run->steps_run += (uint32_t)n;
    return n;
}

// The recorded slice's steps in place of the core's, from the entry the
// record was made at; the gate and the charges of every step run as in the
// run loop, in the same order, or for runs of quiet steps (kQuietRuns: the
// record has some) as if they did. Diverged: a live step came out otherwise
// than recorded; the run's core holds its result.
template <bool kQuietRuns>
ReplayEnd replay_slice(InterpRun* run, InterpOutcome* out) {
    InterpBridge& bridge = interp_bridge();
    const SliceReplay& r = bridge.replay;
    Cpu& cpu = run->cpu;
    Snes* const snes = g_snes;
    const StepLimits limits = interp_step_limits(run);
    Cart* const cart = snes->cart;
    const uint64_t polled_reads = bridge.bus.polled_read_count;
    const ReplayCore* core = &r.entry;
    uint32_t pc = interp_core_pc(&cpu);
    for (int k = 0;; k++) {
        const StepGate gate = interp_step_gate(run, limits, snes, bridge, core->S, core->DB, core->PB, core->flag_i);
        if (gate != StepGate::kGo) {
            replay_load_core(&cpu, *core);
            *out = interp_gate_exit(run, pc, gate);
            return kReplayReturned;
        }
        if (k == r.count) {
            replay_load_core(&cpu, *core);
            interp_spin_exit(run);
            *out = kInterpFinished;
            return kReplayReturned;
        }
        const ReplayStep& step = r.steps[k];
        int taken = 0;
        if (kQuietRuns && step.quiet_run >= 2 &&
            (taken = replay_quiet_steps(run, bridge, r, k, core, limits, snes, cart)) > 0) {
            k += taken - 1;
        } else if (step.live && step.peek != InterpPeek::kNone &&
                   interp_peek_answers(run->state, step.peek, step.peek_address, step.peek_value)) {
            replay_peeked_step(run, bridge, step, core->S, cart);
            if (run->steps == 0) {
                replay_load_core(&cpu, step.core);
                return kReplayDiverged;
            }
        } else if (step.live) {
            replay_load_core(&cpu, *core);
            // The step as the run loop takes it: its opcode, read live, may
            // be other than the recorded one.
            if (!interp_run_step<false, false>(run, bridge, true, pc, out)) return kReplayReturned;
            if (run->steps == 0 || bridge.bus.polled_read_count != polled_reads ||
                !replay_core_equal(replay_core_of(cpu), step.core))
                return kReplayDiverged;
        } else {
            replay_recorded_step(run, bridge, step, core->S, cart);
        }
        core = &r.steps[k].core;
        pc = k + 1 < r.count ? r.steps[k + 1].pc : (uint32_t)core->PB << 16 | core->PC;
    }
}

// After a divergence at step n - 1 (n steps run): the spin ring as the run
// loop would have filed it at the top of steps 0 to n - 1, whose machine
// states and counts were the recorded ones.
void replay_refile_spin_ring(InterpRun* run, uint64_t write_count, uint64_t polled_read_count) {
    Cpu& cpu = run->cpu;
    const ReplayCore now = replay_core_of(cpu);
    const int32_t steps = run->steps;
    const int n = (int)run->steps_run;
    for (int j = 0; j < n; j++) {
        replay_load_core(&cpu, j == 0 ? interp_bridge().replay.entry : interp_bridge().replay.steps[j - 1].core);
        run->steps = j;
        interp_spin_file(run, write_count, polled_read_count);
    }
    replay_load_core(&cpu, now);
    run->steps = steps;
}

}  // namespace

bool interp_replay_or_record(InterpRun* run, InterpOutcome* out) {
    SliceReplay& replay = interp_bridge().replay;
    const Snes* snes = g_snes;
    const ReplayCore entry = replay_core_of(run->cpu);
    if (replay.valid && replay.cart == snes->cart && replay.fastrom == snes->fastrom &&
        replay_core_equal(entry, replay.entry)) {
        const uint64_t write_count = interp_bridge().bus.write_count, polled_reads = interp_bridge().bus.polled_read_count;
        const ReplayEnd end = replay.quiet_runs ? replay_slice<true>(run, out) : replay_slice<false>(run, out);
        if (end == kReplayReturned) return true;
        replay_refile_spin_ring(run, write_count, polled_reads);
        return false;
    }
    interp_replay_begin_record(&replay, entry, snes);
    return false;
}
