// The pieces of one interpreted step that the run loop and a replayed
// slice share: the checks at the top of a step, the opcode fetch, the core's
// step with its accesses counted, the step rows and the progress test.
#pragma once
#include <cstdint>

#include "runtime/cpu/cpu_step.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/interp_core_bus.h"
#include "runtime/exec/interp_diag.h"
#include "runtime/exec/interp_run_state.h"
#include "runtime/exec/interp_step_path.h"

// The bridge core's step is compiled once (interp_core_step.cpp) for the
// run loop and the replay alike.
extern template unsigned cpu_run_opcode_fetched<BridgeCore>(BridgeCore*, uint8_t);

inline uint32_t interp_core_pc(const Cpu* cpu) { return (uint32_t)cpu->PB << 16 | cpu->PC; }

// Lengths with 8-bit immediates.
constexpr uint8_t interp_opcode_length(uint8_t op) {
    constexpr uint8_t kCol0[16] = {2, 2, 3, 2, 1, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    constexpr uint8_t kCol2[16] = {2, 2, 4, 2, 2, 2, 3, 2, 3, 2, 2, 2, 2, 2, 2, 2};
    constexpr uint8_t kCol4[16] = {2, 2, 2, 2, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3};
    int row = op >> 4;
    switch (op & 15) {
        case 0x0: return kCol0[row];
        case 0x2: return kCol2[row];
        case 0x4: return kCol4[row];
        case 0x8: case 0xA: case 0xB: return 1;
        case 0x9: return (row & 1) ? 3 : 2;
        case 0xC: case 0xD: case 0xE: return 3;
        case 0xF: return 4;
        default: return 2;
    }
}

// Lengths by M << 1 | X and opcode: the accumulator immediates take a byte
// more with M clear, the index immediates with X clear.
struct InterpOpcodeLengths {
    uint8_t by_width[4][256];
};

constexpr InterpOpcodeLengths interp_make_opcode_lengths() {
    InterpOpcodeLengths t{};
    for (int width = 0; width < 4; width++) {
        bool m = width & 2, x = width & 1;
        for (int op = 0; op < 256; op++) {
            int length = interp_opcode_length((uint8_t)op);
            if ((op & 0x1F) == 0x09 && !m) length++;
            if ((op == 0xA0 || op == 0xA2 || op == 0xC0 || op == 0xE0) && !x) length++;
            t.by_width[width][op] = (uint8_t)length;
        }
    }
    return t;
}
inline constexpr InterpOpcodeLengths kInterpOpcodeLengths = interp_make_opcode_lengths();

// The PC after the instruction when it does not transfer control; the core
// keeps M and X at 0 or 1.
inline uint32_t interp_expected_next(uint32_t pc, uint8_t op, const Cpu* cpu) {
    uint32_t length = kInterpOpcodeLengths.by_width[cpu->flag_m << 1 | cpu->flag_x][op];
    return (pc & 0xFF0000) | ((pc + length) & 0xFFFF);
}

// What the top of a step decides.
enum class StepGate : uint8_t { kGo, kStepCap, kIrq, kDeadline };

// What the gate checks against, fixed for a run: the loops keep a copy,
// which stays in registers where the run's own fields would be loaded again
// after every store to the run.
struct StepLimits {
    int32_t step_cap;
    bool scheduler;
    bool coproc_irq;
};

inline StepLimits interp_step_limits(const InterpRun* run) {
    return StepLimits{run->step_cap, run->scheduler, run->coproc_irq};
}

// The step cap: a run ends once it has taken the cap's number of steps
// without progress.
inline bool interp_step_capped(int32_t steps, StepLimits limits) { return steps >= limits.step_cap; }

// The exits of the gate after the cap, from what they look at: after the
// run's first step (a block move progresses on every step and must not hold
// the IRQ off) the IRQ exit, asking irq_line only while I is clear; then the
// deadline, which a scheduler run checks before its first step too.
template <class IrqLine>
__attribute__((always_inline)) inline StepGate interp_gate_exit_of(bool first_step, bool scheduler, uint8_t flag_i,
                                                                   IrqLine irq_line, uint64_t clock,
                                                                   uint64_t deadline) {
    if (first_step) {
        if (!scheduler) return StepGate::kGo;
    } else if (!flag_i && irq_line()) {
        return StepGate::kIrq;
    }
    if (deadline && clock >= deadline) return StepGate::kDeadline;
    return StepGate::kGo;
}

// The context's S, DB and PB as the gate stores them: the only registers
// read before the next full store (by the off-rails ROM-pointer report, from
// inside a bus access: every exit, the bounce and an indirect jump store the
// whole context first).
__attribute__((always_inline)) inline void interp_gate_store(CpuState* state, uint16_t s, uint8_t db, uint8_t pb) {
    state->S = s;
    state->DB = db;
    state->PB = pb;
}

// The checks before every step, from the core's S, DB, PB and I as the step
// finds them: the step cap; the DRAM refresh caught up; the stores; the
// exits.
__attribute__((always_inline)) inline StepGate interp_step_gate(InterpRun* run, StepLimits limits, Snes* snes,
                                                                const InterpBridge& bridge, uint16_t s, uint8_t db,
                                                                uint8_t pb, uint8_t flag_i) {
    if (interp_step_capped(run->steps, limits)) return StepGate::kStepCap;
    snes_dram_refresh_catchup_at(snes, snes->cpu_state.master_clock);
    CpuState* state = run->state;
    interp_gate_store(state, s, db, pb);
    const auto irq_line = [snes, limits] { return snes->irq_flag || (limits.coproc_irq && interp_irq_asserted()); };
    return interp_gate_exit_of(run->steps_run == 0, limits.scheduler, flag_i, irq_line, state->master_clock,
                               bridge.runs.deadline);
}

// The exit the gate chose, at pc with the core as the step found it.
InterpOutcome interp_gate_exit(InterpRun* run, uint32_t pc, StepGate gate);

// The opcode at pc. An opcode in plain ROM is read once: *fetched says the
// core then steps from it, with the read charged as its own fetch would be.
__attribute__((always_inline)) inline uint8_t interp_fetch_opcode(const Cpu& cpu, CpuState* state, uint32_t pc,
                                                                  bool* fetched) {
    const uint8_t* rom_op = interp_read_plain_rom(state, pc);
    *fetched = rom_op && !(cpu.stopped | cpu.waiting | cpu.nmi | cpu.irq);
    return rom_op ? *rom_op : interp_bus_read8_decoded(state, pc);
}

// Runs the core's instruction at pc with the bus counting its accesses;
// its cost in CPU cycles, at least 1.
__attribute__((always_inline)) inline uint32_t interp_execute_step(InterpBridge& bridge, BridgeCore* cpu,
                                                                   CpuState* state, uint32_t pc, uint8_t op,
                                                                   bool fetched) {
    bridge.bus.insn_cycles = fetched ? bus_rom_access_cycles(cpu->PB) : 0;
    bridge.bus.insn_accesses = fetched ? 1 : 0;
    bridge.runs.bus_counting = 1;
    bridge.runs.interp_pc = pc;
    state->insn_clock = state->master_clock;
    // An opcode off plain ROM is read by the core, through the same step.
    uint32_t cost = fetched ? cpu_run_opcode_fetched(cpu, op) : cpu_step_pending(cpu);
    if (!fetched && cost == 0) cost = cpu_run_opcode_fetched(cpu, cpu_read8(cpu, interp_core_pc(cpu)));
    bridge.runs.bus_counting = 0;
    return cost < 1 ? 1 : cost;
}

// The bridge's rows of the step: the step ring, the edge from the previous
// step when this one is not where that one led by itself, and the run's head.
__attribute__((always_inline)) inline void interp_step_rows(InterpRun* run, InterpRings& rings, uint32_t pc, uint8_t op,
                                                            uint16_t s) {
    interp_record_step(rings, pc, s, op);
    if (run->have_prev && pc != run->expected_pc)
        interp_record_step_edge(rings, run->prev_pc, pc, interp_edge_kind_for_opcode(run->prev_op), run->prev_op, s);
    if (run->head_count < kInterpHeadSteps) {
        run->head_pc[run->head_count] = pc;
        run->head_op[run->head_count] = op;
        run->head_count++;
    }
}

__attribute__((always_inline)) inline void interp_step_done(InterpRun* run, uint32_t pc, uint8_t op) {
    run->have_prev = true;
    run->prev_pc = pc;
    run->prev_op = op;
}

// A write or a changed poll since the last step is progress: the APU is
// brought up to date and the step count starts again.
__attribute__((always_inline)) inline bool interp_note_progress(InterpRun* run, const BridgeBus& bus, CpuState* state) {
    if (bus.write_count == run->write_mark && bus.changed_poll_count == run->poll_mark) return false;
    run->write_mark = bus.write_count;
    run->poll_mark = bus.changed_poll_count;
    interp_apu_flush(state);
    return true;
}

// Ends the run at pc with a resume row of the reason.
InterpOutcome interp_exit_with_resume(InterpRun* run, uint32_t pc, uint8_t reason);
