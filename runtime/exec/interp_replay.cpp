// Recording a quiescent scheduler slice and replaying it in place of the
// core's steps when the next slice starts from the same registers.
#include "runtime/exec/interp_replay_run.h"

#include "runtime/common/runtime_options.h"
#include "runtime/exec/interp_peek.h"
#include "runtime/exec/interp_step.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/scheduler.h"
#include "runtime/machine/snes.h"

namespace {

enum ReplayEnd { kReplayReturned, kReplayDiverged };

// The step of the run loop, for a recorded step that must run for real (the
// run is not observed, and its opcode, the recorded one, acts on nothing).
__attribute__((always_inline)) inline void replay_live_step(InterpRun* run, InterpBridge& bridge, uint32_t pc) {
    BridgeCore& cpu = run->cpu;
    CpuState* state = run->state;
    bool fetched;
    uint8_t op = interp_fetch_opcode(cpu, state, pc, &fetched);
    interp_step_rows(run, bridge.rings, pc, op, cpu.S);
    run->expected_pc = interp_expected_next(pc, op, &cpu);
    uint32_t cost = interp_execute_step(bridge, &cpu, state, pc, op, fetched);
    interp_account_step_inline(bridge, state, cost);
    interp_step_done(run, pc, op);
    run->steps = interp_note_progress(run, bridge.bus, state) ? 0 : run->steps + 1;
    run->steps_run++;
}

// A recorded plain-ROM step, from a core whose S is s: its rows, charges
// and counts as the core's step made them, without the core.
__attribute__((always_inline)) inline void replay_recorded_step(InterpRun* run, InterpBridge& bridge,
                                                                const ReplayStep& step, uint32_t pc, uint16_t s,
                                                                Cart* cart) {
    CpuState* state = run->state;
    interp_step_rows(run, bridge.rings, pc, step.op, s);
    run->expected_pc = step.expected_pc;
    bridge.bus.insn_cycles = step.bus_cycles;
    bridge.bus.insn_accesses = step.accesses;
    bridge.runs.interp_pc = pc;
    state->insn_clock = state->master_clock;
    state->open_bus = step.open_bus;
    cart->last_access = step.last_access;
    CpuCounters& counters = run->cpu.counters;
    counters.last_opcode_address = pc;
    counters.instructions++;
    counters.cycles += step.cost;
    interp_account_step_inline(bridge, state, step.cost);
    interp_step_done(run, pc, step.op);
    run->steps++;
    run->steps_run++;
}

// A live step whose one decoded read would answer what it did when the
// record was made: the recorded step, the read's effects and the progress
// check of a live step (no writes, no polled reads: none unless something
// else moved the marks).
__attribute__((always_inline)) inline void replay_peeked_step(InterpRun* run, InterpBridge& bridge,
                                                              const ReplayStep& step, uint32_t pc, uint16_t s,
                                                              Cart* cart) {
    interp_peek_read_effects(step.peek);
    replay_recorded_step(run, bridge, step, pc, s, cart);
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
// a board without a clocked coprocessor, no progress for a live one to see.
// Their rows and the reads' effects are made one by one as the single steps
// make them; their time, counts and the bus's record of the last of them
// are set once, to what those steps leave. Returns how many it took (0: the
// step at k goes alone).
int replay_quiet_steps(InterpRun* run, InterpBridge& bridge, const SliceReplay& r, int k,
                       const ReplayCore* core_before, StepLimits limits, Snes* snes, Cart* cart) {
    if (limits.coproc_irq || cart->clocked_coprocessor || interp_apu_owes_nothing(snes, cart)) return 0;
    CpuState* state = run->state;
    const bool beam_runs = !snes->catch_up_off, irq = snes->irq_flag;
    const uint64_t start = state->master_clock, beam_from = snes->clock;
    // Beyond its fast path the beam's catch-up would go the full way; a
    // beam ahead of the clock is left to the single steps.
    if (beam_runs && beam_from > start) return 0;
    const uint64_t limit = quiet_clock_limit(snes, bridge.bus, start, beam_runs);
    const uint64_t deadline = bridge.runs.deadline ? bridge.runs.deadline : ~0ull;
    const int32_t steps_left = limits.step_cap - run->steps;
    // Nothing in the run moves the marks: they stand as a live step would find them.
    const bool progress = bridge.bus.write_count != run->write_mark || bridge.bus.changed_poll_count != run->poll_mark;
    uint64_t clock = start, cycles = 0;
    const int quiet_end = k + r.steps[k].quiet_run;
    int j = k;
    for (; j < quiet_end; j++) {
        const ReplayStep& step = r.steps[j];
        // The gate of each step after the first.
        if (j > k && (j - k >= steps_left || clock >= deadline || (irq && !r.steps[j - 1].core.flag_i))) break;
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
    const ReplayStep& last = r.steps[j - 1];
    if (n >= 2) {
        // What the last step's gate stored: the core before it.
        const ReplayCore& before_last = r.steps[j - 2].core;
        state->S = before_last.S;
        state->DB = before_last.DB;
        state->PB = before_last.PB;
    }
    bridge.bus.insn_cycles = last.bus_cycles;
    bridge.bus.insn_accesses = last.accesses;
    bridge.runs.interp_pc = last.pc;
    state->open_bus = last.open_bus;
    cart->last_access = last.last_access;
    CpuCounters& counters = run->cpu.counters;
    counters.last_opcode_address = last.pc;
    counters.instructions += (uint64_t)n;
    counters.cycles += cycles;
    state->cpu_cycles += cycles;
    state->master_clock = state->insn_clock = clock;
    snes->dram_refresh.mark = clock;
    bridge.bus.pending_apu_cycles += clock - start;
    // Each step moved the beam by its own span: all of them, in one.
    if (beam_runs && clock > beam_from) snes_beam_move_within_line(snes, clock);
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
            replay_peeked_step(run, bridge, step, pc, core->S, cart);
            if (run->steps == 0) {
                replay_load_core(&cpu, step.core);
                return kReplayDiverged;
            }
        } else if (step.live) {
            replay_load_core(&cpu, *core);
            replay_live_step(run, bridge, pc);
            if (run->steps == 0 || bridge.bus.polled_read_count != polled_reads ||
                !replay_core_equal(replay_core_of(cpu), step.core))
                return kReplayDiverged;
        } else {
            replay_recorded_step(run, bridge, step, pc, core->S, cart);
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
    replay.recording = true;
    replay.valid = false;
    replay.count = 0;
    replay.entry = entry;
    replay.cart = snes->cart;
    replay.fastrom = snes->fastrom;
    return false;
}

void interp_replay_record_step(InterpRun* run, uint32_t pc, uint8_t op, uint8_t action, uint32_t cost,
                               uint64_t decoded_before) {
    SliceReplay& replay = interp_bridge().replay;
    const Cpu& cpu = run->cpu;
    const BridgeBus& bus = interp_bridge().bus;
    if ((action | cpu.stopped | cpu.waiting) != 0 || bus.write_count != run->write_mark ||
        bus.changed_poll_count != run->poll_mark || bus.polled_read_count != run->polled_at_start ||
        replay.count == kReplaySteps) {
        replay.recording = false;
        return;
    }
    ReplayStep& step = replay.steps[replay.count++];
    step.core = replay_core_of(cpu);
    step.pc = pc;
    step.expected_pc = run->expected_pc;
    step.cost = cost;
    step.accesses = bus.insn_accesses;
    step.bus_cycles = bus.insn_cycles;
    step.last_access = g_snes->cart->last_access;
    step.op = op;
    step.open_bus = run->state->open_bus;
    step.live = bus.decoded_read_count != decoded_before;
    step.peek = bus.decoded_read_count == decoded_before + 1 && bus.decoded_address != kInterpNoAddress
                    ? interp_peek_kind(bus.decoded_address)
                    : InterpPeek::kNone;
    step.peek_address = bus.decoded_address;
    step.peek_value = bus.decoded_value;
}

void interp_replay_end_at_spin(const InterpRun* run) {
    SliceReplay& replay = interp_bridge().replay;
    if (replay.recording && replay.count == (int)run->steps_run) {
        replay.valid = true;
        replay.quiet_runs = false;
        // A lone quiet step goes the single way, which costs less than
        // setting up a run.
        uint8_t run_length = 0;
        for (int k = replay.count - 1; k >= 0; k--) {
            const ReplayStep& step = replay.steps[k];
            run_length = step.live && step.peek == InterpPeek::kNone ? 0 : (uint8_t)(run_length + 1);
            replay.steps[k].quiet_run = run_length;
            replay.quiet_runs |= run_length >= 2;
        }
    }
    replay.recording = false;
}
