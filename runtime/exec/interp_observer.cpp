// The traces, watches and coverage notes of a run, from the switches of the
// options record.
#include "runtime/exec/interp_observer.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/common/frame_count.h"
#include "runtime/common/runtime_options.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_diag.h"
#include "runtime/hooks.h"
#include "runtime/machine/cpu_state.h"

namespace {

uint8_t mode_byte(const CpuState* state) {
    return (uint8_t)((state->flag_e ? 4 : 0) | (state->flag_m ? 2 : 0) | (state->flag_x ? 1 : 0));
}

[[noreturn]] void trap_bad_pb(InterpRun* run, uint32_t pc, uint8_t op) {
    const Cpu& cpu = run->cpu;
    const bool ring = g_runtime_options.interp_trace;
    fprintf(stderr,
            "[trap-badpb] interp entered PB=$%02X at pc=$%06X op=$%02X frame=%d sp=$%04X \xE2\x80\x94 corrupted "
            "control transfer\n",
            cpu.PB, pc, op, (int)g_frame_counter, cpu.S);
    interp_print_bail(run->entry_pc, run->head_pc, run->head_op, run->head_count, ring ? run->trace_pc : nullptr,
                      run->trace_op, ring ? run->trace_total : 0);
    interp_dump_recent(512, stderr);
    fflush(stderr);
    exit(43);
}

}  // namespace

void interp_observe_entry(InterpRun* run) {
    const RuntimeOptions& o = g_runtime_options;
    const uint32_t pc = run->entry_pc;
    if (!o.ibr_watch.set || pc < o.ibr_watch.lo || pc > o.ibr_watch.hi) return;
    if (o.ibr_watch_frame_set && (long)g_frame_counter != o.ibr_watch_frame) return;
    run->watched = true;
    fprintf(stderr, "[ibr] ENTER frame=%d pc=$%06X s_exit=$%04X cpu->S=$%04X\n", (int)g_frame_counter, pc,
            run->entry_s, run->cpu.S);
}

bool interp_observer_wanted(const InterpRun* run) {
    const RuntimeOptions& o = g_runtime_options;
    return o.interp_trace || o.trap_badpb || o.xce_trace || o.interp_pctrace || o.c2_watch || o.wlog_state ||
           o.interp_dtrace || o.cyc_watch.set || run->watched || g_coverage_enabled;
}

void interp_observe_before(InterpRun* run, uint32_t pc, uint8_t op, ObservedStep* step) {
    const RuntimeOptions& o = g_runtime_options;
    Cpu& cpu = run->cpu;
    *step = ObservedStep{pc, run->state->master_clock, cpu.D, cpu.S, op, (uint8_t)(cpu.flag_m << 1 | cpu.flag_x),
                         cpu.flag_e};
    if (o.interp_pctrace) interp_pctrace_before(o.interp_pctrace, run->steps, pc, op);
    if (o.c2_watch && pc >= kC2WatchFirst && pc <= kC2WatchLast) interp_c2watch_line(run->state, cpu, pc);
    if (o.interp_trace) {
        run->trace_pc[run->trace_total % kInterpTraceSteps] = pc;
        run->trace_op[run->trace_total % kInterpTraceSteps] = op;
        run->trace_total++;
    }
    if (o.trap_badpb && ((cpu.PB >= 0x40 && cpu.PB <= 0x7D) || cpu.PB >= 0xC0)) trap_bad_pb(run, pc, op);
    if (o.xce_trace && op == 0xFB)
        fprintf(stderr, "[xce] f=%d pc=$%06X e=%d->%d sp=$%04X\n", (int)g_frame_counter, pc, cpu.flag_e, cpu.flag_c,
                cpu.S);
    // The write log reads the registers from the context.
    if (o.wlog_state) interp_store_context(&cpu, run->state);
}

void interp_observe_after(InterpRun* run, const ObservedStep& step, uint32_t cost) {
    const RuntimeOptions& o = g_runtime_options;
    const Cpu& cpu = run->cpu;
    if (o.interp_pctrace && run->steps < kInterpPctraceFirstSteps)
        interp_pctrace_after(run->steps, cost, cpu.PB, cpu.PC);
    if (g_coverage_enabled) {
        g_hooks.coverage.record_cost(step.pc, step.mx, step.e, cost);
        if ((++interp_bridge().tallies.covered_steps & 16383) == 0) g_hooks.coverage.periodic();
    }
    if (o.interp_dtrace && cpu.D != step.d)
        fprintf(stderr, "[interp_d] f=%d pc=$%06X op=$%02X D=$%04X->$%04X S=$%04X->$%04X\n", (int)g_frame_counter,
                step.pc, step.op, step.d, cpu.D, step.s, cpu.S);
    if (o.cyc_watch.set && step.pc >= o.cyc_watch.lo && step.pc <= o.cyc_watch.hi) {
        const uint32_t accesses = interp_bridge().bus.insn_accesses;
        fprintf(stderr,
                "[cyc] f=%d pc=$%06X op=$%02X cyc=%d bus_xfers=%u bus_master=%llu internal=%u master_delta=%llu\n",
                (int)g_frame_counter, step.pc, step.op, (int)cost, accesses,
                (unsigned long long)interp_bridge().bus.insn_cycles, cost > accesses ? cost - accesses : 0,
                (unsigned long long)(run->state->master_clock - step.master));
    }
}

void interp_report_gap(const CpuState* state, uint32_t site, uint32_t target, CoverageGapKind kind) {
    if (g_coverage_enabled) g_hooks.coverage.note_gap(site, target, mode_byte(state), kind);
}
