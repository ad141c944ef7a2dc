// Recording a quiescent scheduler slice and replaying it in place of the
// core's steps when the next slice starts from the same registers.
#include "runtime/exec/interp_replay_run.h"

#include "runtime/exec/interp_step.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"

namespace {

enum ReplayEnd { kReplayReturned, kReplayDiverged };

// The step of the run loop, for a recorded step that must run for real (the
// run is not observed, and its opcode, the recorded one, acts on nothing).
void replay_live_step(InterpRun* run, InterpBridge& bridge, uint32_t pc) {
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
void replay_recorded_step(InterpRun* run, InterpBridge& bridge, const ReplayStep& step, uint32_t pc, uint16_t s,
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

// The recorded slice's steps in place of the core's, from the entry the
// record was made at; the gate and the charges of every step run as in the
// run loop, in the same order. Diverged: a live step came out otherwise
// than recorded; the run's core holds its result.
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
        if (step.live) {
            replay_load_core(&cpu, *core);
            replay_live_step(run, bridge, pc);
            if (run->steps == 0 || bridge.bus.polled_read_count != polled_reads ||
                !replay_core_equal(replay_core_of(cpu), step.core))
                return kReplayDiverged;
        } else {
            replay_recorded_step(run, bridge, step, pc, core->S, cart);
        }
        core = &step.core;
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
        if (replay_slice(run, out) == kReplayReturned) return true;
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
}

void interp_replay_end_at_spin(const InterpRun* run) {
    SliceReplay& replay = interp_bridge().replay;
    if (replay.recording && replay.count == (int)run->steps_run) replay.valid = true;
    replay.recording = false;
}
