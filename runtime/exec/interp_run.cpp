// The bridge's run loop: one run of the interpreter core over the shared
// CpuState, in plain mode (an interrupt handler up to its RTI) or scheduler
// mode (the main program until a deadline or an exit). Each step passes the
// gate (cap, IRQ, deadline), in a scheduler run the wait loop and the spin
// check, then runs the core and acts on the opcodes that hand off or end.
#include "runtime/exec/aot_dispatch.h"
#include "runtime/exec/interp_bounce.h"
#include "runtime/exec/interp_observer.h"
#include "runtime/exec/interp_replay_run.h"
#include "runtime/exec/interp_step.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"

namespace {

// ---- Core callbacks ----

uint8_t cb_read8(void* ctx, uint32_t address) { return interp_bus_read8_inline(static_cast<CpuState*>(ctx), address); }
void cb_write8(void* ctx, uint32_t address, uint8_t value) {
    interp_bus_write8(static_cast<CpuState*>(ctx), address, value);
}
bool cb_read16(void* ctx, uint32_t low, uint32_t high, uint16_t* out) {
    return interp_bus_read16(static_cast<CpuState*>(ctx), low, high, out);
}
bool cb_write16(void* ctx, uint32_t low, uint32_t high, uint16_t value, bool high_first) {
    return interp_bus_write16(static_cast<CpuState*>(ctx), low, high, value, high_first);
}

// ---- Opcodes the run acts on after their step ----

enum : uint8_t { kActCall = 1, kActIndirectJump = 2, kActRti = 4 };

struct StepActions {
    uint8_t by_opcode[256];
};

constexpr StepActions make_step_actions() {
    StepActions t{};
    t.by_opcode[0x20] = t.by_opcode[0x22] = t.by_opcode[0xFC] = kActCall;
    t.by_opcode[0x6C] = t.by_opcode[0x7C] = t.by_opcode[0xDC] = kActIndirectJump;
    t.by_opcode[0x40] = kActRti;
    return t;
}
constexpr StepActions kStepActions = make_step_actions();

// After a step that stopped or waited the core, or whose opcode acts: true
// when the run goes on, false when it ends as *out says.
bool act_on_step(InterpRun* run, uint32_t pc, uint8_t op, uint8_t action, InterpOutcome* out) {
    Cpu& cpu = run->cpu;
    if (cpu.stopped) {
        // STP halts the CPU until a reset: every later slice resumes on the
        // STP itself, so the halt outlives the run's fresh core.
        *out = interp_exit_with_resume(run, pc, kResumeQuiescent);
        return false;
    }
    if (cpu.waiting) {
        cpu.waiting = 0;
        if (run->scheduler) {
            interp_bridge().resume.wai_seen = 1;
            *out = interp_exit_with_resume(run, interp_core_pc(&cpu), kResumeWai);
            return false;
        }
    }
    if (run->ends_at_rti && (action & kActRti)) {
        interp_finish_exit(run);
        *out = kInterpFinished;
        return false;
    }
    if (action & kActIndirectJump) {
        interp_store_context(&cpu, run->state);
        uint32_t target = interp_core_pc(&cpu);
        if (!aot_has_entry(run->state, target)) interp_report_gap(run->state, pc, target, 4);
    }
    if (action & kActCall) return interp_bounce(run, pc, op, out);
    return true;
}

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
        int fast = interp_wait_loop_fast_path(run);
        if (fast == 1) return SchedulerCheck::kEnd;
        if (fast == 2) return SchedulerCheck::kSkip;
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
    CpuState* const state = run.state;
    // The machine a run works on stays installed until it ends.
    Snes* const snes = g_snes;
    InterpBridge& bridge = interp_bridge();
    [[maybe_unused]] const SliceReplay& replay = bridge.replay;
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

        const uint64_t decoded_before = bridge.bus.decoded_read_count;
        bool fetched;
        const uint8_t op = interp_fetch_opcode(cpu, state, pc, &fetched);
        interp_step_rows(&run, bridge.rings, pc, op, cpu.S);
        [[maybe_unused]] ObservedStep observed;
        if constexpr (kObserved) interp_observe_before(&run, pc, op, &observed);
        run.expected_pc = interp_expected_next(pc, op, &cpu);
        const uint8_t action = kStepActions.by_opcode[op];
        const uint32_t cost = interp_execute_step(bridge, &cpu, state, pc, op, fetched);
        if constexpr (!kObserved)
            if (replay.recording) interp_replay_record_step(&run, pc, op, action, cost, decoded_before);
        interp_account_step_inline(bridge, state, cost);
        if constexpr (kObserved) interp_observe_after(&run, observed, cost);
        interp_step_done(&run, pc, op);

        const bool progress = limits.scheduler && interp_note_progress(&run, bridge.bus, state);
        if (__builtin_expect((action | cpu.stopped | cpu.waiting) != 0, 0)) {
            InterpOutcome out;
            if (!act_on_step(&run, pc, op, action, &out)) return out;
        }
        run.steps = progress ? 0 : run.steps + 1;
        run.steps_run++;
    }
}

void start_run(InterpRun& run, CpuState* state, uint32_t entry_pc, uint16_t entry_s, int mode, bool ends_at_rti) {
    Cpu& cpu = run.cpu;
    cpu.context = state;
    cpu.read8 = cb_read8;
    cpu.write8 = cb_write8;
    cpu.read16 = cb_read16;
    cpu.write16 = cb_write16;
    interp_load_registers(&cpu, state);
    cpu.PB = (uint8_t)(entry_pc >> 16);
    cpu.PC = (uint16_t)entry_pc;
    cpu.brk_diag = 1;
    cpu.pea_clears_y = 1;
    run.state = state;
    run.entry_pc = entry_pc;
    run.entry_s = entry_s;
    run.mode = mode;
    run.scheduler = mode != kInterpModePlain;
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

// The run after its start: observed, or replayed and recorded when it is a
// scheduler slice on a fixed ROM map.
InterpOutcome run_to_end(InterpRun& run) {
    // A run nested in a recording one ends that recording.
    interp_bridge().replay.recording = false;
    if (run.observed) return run_steps<true>(run);
    const Cart* cart = g_snes->cart;
    if (run.scheduler && cart && cart->rom_pages_static) {
        InterpOutcome out;
        if (interp_replay_or_record(&run, &out)) return out;
    }
    return run_steps<false>(run);
}

}  // namespace

InterpOutcome interp_bridge_run(CpuState* state, uint32_t entry_pc, uint16_t entry_s, int mode, bool ends_at_rti) {
    InterpRun one;
    start_run(one, state, entry_pc & 0xFFFFFF, entry_s, mode, ends_at_rti);
    const InterpOutcome outcome = run_to_end(one);
    interp_fold_counters(&one);
    return outcome;
}
