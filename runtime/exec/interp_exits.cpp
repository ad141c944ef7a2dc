// The ways a run ends at the top of a step: with a resume row (an IRQ, the
// deadline), or at the step cap with its report.
#include <cstdio>

#include "runtime/common/runtime_options.h"
#include "runtime/exec/interp_step.h"
#include "runtime/machine/bus.h"

namespace {

constexpr int kStepCapReports = 32;

// A byte the reports show, looked at without a read's effects (the open
// bus, the cartridge's last access and the bridge's counts stay as the
// program left them): where no plain memory answers, as at an I/O register,
// the open bus.
uint8_t report_byte(const CpuState* state, uint32_t address) {
    uint8_t value;
    return bus_peek8((uint8_t)(address >> 16), (uint16_t)address, &value) ? value : state->open_bus;
}

void report_step_cap(InterpRun* run, uint32_t pc, uint8_t op) {
    BridgeTallies& t = interp_bridge().tallies;
    const Cpu& cpu = run->cpu;
    if (t.step_cap_reports < kStepCapReports) {
        t.step_cap_reports++;
        uint8_t flag = run->scheduler ? report_byte(run->state, 0) : 0;
        fprintf(stderr, "[interp_cap] entry=$%06X last=$%06X op=$%02X m=%u x=%u db=$%02X sp=$%04X a=$%04X flag=$%02X\n",
                run->entry_pc, pc, op, cpu.flag_m, cpu.flag_x, cpu.DB, cpu.S, cpu.A, flag);
        fprintf(stderr, "[interp_cap] head:");
        for (int i = 0; i < run->head_count; i++) fprintf(stderr, " $%06X/%02X", run->head_pc[i], run->head_op[i]);
        fprintf(stderr, "\n[interp_cap] edges:");
        const InterpRings& r = interp_bridge().rings;
        uint64_t n = r.edge_count < 8 ? r.edge_count : 8;
        for (uint64_t i = r.edge_count - n; i < r.edge_count; i++) {
            const InterpEdgeRow& e = r.edges[i % kInterpEdgeRing];
            fprintf(stderr, " $%06X>$%06X(%s x%u)", e.from, e.to, interp_edge_kind_name(e.kind), e.count);
        }
        fprintf(stderr, "\n");
    }
    if (g_runtime_options.interp_trace) {
        interp_print_bail(run->entry_pc, run->head_pc, run->head_op, run->head_count, run->trace_pc, run->trace_op,
                          run->trace_total);
        interp_dump_edges(64, stderr);
        interp_dump_resume(32, stderr);
    }
}

// The registers at a cap, once per capped PC in a row.
void report_cap_registers(InterpRun* run, uint32_t pc, uint8_t op) {
    BridgeTallies& t = interp_bridge().tallies;
    const Cpu& cpu = run->cpu;
    if (t.cap_pc_reported && pc == t.last_cap_pc) return;
    t.cap_pc_reported = true;
    t.last_cap_pc = pc;
    fprintf(stderr, "[diag] PC=$%06X op=$%02X m=%u x=%u db=$%02X a=$%04X x16=$%04X y16=$%04X sp=$%04X\n", pc, op,
            cpu.flag_m, cpu.flag_x, cpu.DB, cpu.A, cpu.X, cpu.Y, cpu.S);
    if (op == 0xCD) {
        const uint32_t bank = pc & 0xFF0000;
        uint16_t operand = (uint16_t)(report_byte(run->state, bank | (uint16_t)(pc + 1)) |
                                      report_byte(run->state, bank | (uint16_t)(pc + 2)) << 8);
        const uint8_t mem = report_byte(run->state, (uint32_t)cpu.DB << 16 | operand);
        fprintf(stderr, "  -> CMP $%04X mem=$%02X\n", operand, mem);
    }
}

InterpOutcome step_cap_exit(InterpRun* run, uint32_t pc) {
    uint8_t op = report_byte(run->state, pc);
    report_step_cap(run, pc, op);
    // The program goes on where the cap stopped it, with the registers it
    // had there; a handler's cap too, or its registers would come back at
    // the interrupted PC.
    interp_record_resume(pc, kResumeStepCap, run->cpu.S);
    interp_finish_exit(run);
    report_cap_registers(run, pc, op);
    return kInterpStopped;
}

}  // namespace

InterpOutcome interp_exit_with_resume(InterpRun* run, uint32_t pc, uint8_t reason) {
    interp_record_resume(pc, reason, run->cpu.S);
    interp_finish_exit(run);
    return kInterpFinished;
}

InterpOutcome interp_gate_exit(InterpRun* run, uint32_t pc, StepGate gate) {
    switch (gate) {
        case StepGate::kStepCap: return step_cap_exit(run, pc);
        case StepGate::kIrq: return interp_exit_with_resume(run, pc, kResumeIrqPending);
        case StepGate::kDeadline: return interp_exit_with_resume(run, pc, kResumeDeadline);
        case StepGate::kGo: break;
    }
    return kInterpFinished;
}
