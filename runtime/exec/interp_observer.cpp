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

// Watches a run without steering it, except that the bad-bank trap ends the process.
// interp_observe_entry may mark the run as watched, and interp_observer_wanted then tells whether
// any switch calls for the two step hooks. The before hook takes a snapshot of the registers and
// clock, and the after hook compares the finished step with it. The trace ring is filled only
// under interp_trace, and the low-execution and COP lines print their history from it.
uint8_t mode_byte(const CpuState* state) {
    return (uint8_t)((state->flag_e ? 4 : 0) | (state->flag_m ? 2 : 0) | (state->flag_x ? 1 : 0));
}

[[noreturn]] void trap_bad_pb(InterpRun* run, uint32_t pc, uint8_t op) {
    const Cpu& cpu = run->cpu;
    // Without interp_trace the ring holds nothing for this run, so null and a count of 0 are
    // passed and only the entry path is printed.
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

// Each pair is the number of lines allowed, counted in the bridge's tallies and so across runs,
// and the number of earlier steps shown on each line.
constexpr int kLowExecLines = 8, kLowExecPrior = 64;
constexpr int kCopLines = 8, kCopPrior = 16;

// The newest steps of the run's trace ring before this one, oldest first.
void print_prior(const InterpRun* run, long count) {
    // With 1000 steps traced and a count of 64 this prints steps 936 to 999; with 5 traced and a
    // count of 16 it prints all 5.
    const long n = run->trace_total < count ? run->trace_total : count;
    for (long i = run->trace_total - n; i < run->trace_total; i++)
        fprintf(stderr, " $%06X/%02X", run->trace_pc[i % kInterpTraceSteps], run->trace_op[i % kInterpTraceSteps]);
    fprintf(stderr, "\n");
}

// Execution leaving the upper half of a bank ($8000-$FFFF, where code
// lives) for the lower, where RAM and I/O are: the step into it.
void low_exec_line(const InterpRun* run, uint32_t pc) {
    // The run's first step has no step before it to compare with.
    if (run->trace_total == 0) return;
    const long last = (run->trace_total - 1) % kInterpTraceSteps;
    const uint32_t from = run->trace_pc[last];
    // Only bit 15 of each address counts, not the bank. A step from $C0FFFE to $C00010 is
    // reported, while the steps that follow in the lower half are not, so one excursion uses up
    // one line.
    if (!(from & 0x8000) || (pc & 0x8000)) return;
    int& lines = interp_bridge().tallies.low_exec_lines;
    if (lines >= kLowExecLines) return;
    lines++;
    const Cpu& cpu = run->cpu;
    fprintf(stderr, "[interp_low_exec] from=$%06X/%02X to=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:", from,
            run->trace_op[last], pc, cpu.flag_m, cpu.flag_x, cpu.DB, cpu.S, cpu.A);
    print_prior(run, kLowExecPrior);
}

void cop_line(const InterpRun* run, uint32_t pc) {
    int& lines = interp_bridge().tallies.cop_lines;
    if (lines >= kCopLines) return;
    lines++;
    const Cpu& cpu = run->cpu;
    fprintf(stderr, "[interp_cop] pc=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:", pc, cpu.flag_m, cpu.flag_x,
            cpu.DB, cpu.S, cpu.A);
    print_prior(run, kCopPrior);
}

}  // namespace

// Both ends of the range are included, and the frame matters only when one was set. The watched
// mark makes interp_observer_wanted true, so that question has to be asked after this call.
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

// Runs before the opcode executes, so the registers and the clock in the snapshot are those the
// step starts with. mx packs the two width flags: m = 1 and x = 0 give 2.
void interp_observe_before(InterpRun* run, uint32_t pc, uint8_t op, ObservedStep* step) {
    const RuntimeOptions& o = g_runtime_options;
    Cpu& cpu = run->cpu;
    *step = ObservedStep{pc, run->state->master_clock, cpu.D, cpu.S, op, (uint8_t)(cpu.flag_m << 1 | cpu.flag_x),
                         cpu.flag_e};
    if (o.interp_pctrace) interp_pctrace_before(o.interp_pctrace, run->steps, pc, op);
    if (o.c2_watch && pc >= kC2WatchFirst && pc <= kC2WatchLast) interp_c2watch_line(run->state, cpu, pc);
    if (o.interp_trace) {
        // Both lines come before this step enters the ring: low_exec_line takes the newest entry
        // as the step it came from, and the history is meant to end just before this step.
        low_exec_line(run, pc);
        if (op == 0x02) cop_line(run, pc);
        run->trace_pc[run->trace_total % kInterpTraceSteps] = pc;
        run->trace_op[run->trace_total % kInterpTraceSteps] = op;
        run->trace_total++;
    }
    // Banks $40-$7D and $C0-$FF trap; $00-$3F, $7E-$7F and $80-$BF pass. The check follows the
    // ring write, so with tracing on the report's last row is the trapped step itself.
    if (o.trap_badpb && ((cpu.PB >= 0x40 && cpu.PB <= 0x7D) || cpu.PB >= 0xC0)) trap_bad_pb(run, pc, op);
    // XCE swaps carry and E, so before the step the carry already holds the E to come, and the
    // line can show both sides of the change.
    if (o.xce_trace && op == 0xFB)
        fprintf(stderr, "[xce] f=%d pc=$%06X e=%d->%d sp=$%04X\n", (int)g_frame_counter, pc, cpu.flag_e, cpu.flag_c,
                cpu.S);
    // The write log reads the registers from the context.
    if (o.wlog_state) interp_store_context(&cpu, run->state);
}

void interp_observe_after(InterpRun* run, const ObservedStep& step, uint32_t cost) {
    const RuntimeOptions& o = g_runtime_options;
    const Cpu& cpu = run->cpu;
    // The same limit as the pre-step line, so the two lines come in pairs.
    if (o.interp_pctrace && run->steps < kInterpPctraceFirstSteps)
        interp_pctrace_after(run->steps, cost, cpu.PB, cpu.PC);
    if (g_coverage_enabled) {
        // The cost is booked under the widths and E from before the step, since an opcode such as
        // REP, SEP or XCE changes them while it runs.
        g_hooks.coverage.record_cost(step.pc, step.mx, step.e, cost);
        // The mask is zero on every 16384th covered step. The tally lives in the bridge, so short
        // runs add up to that interval together.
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
    // The mode is read from the shared context, not from the core, so the context's flags must be
    // current when a gap is reported. E, M and X are bits 2, 1 and 0: all set gives 7.
    if (g_coverage_enabled) g_hooks.coverage.note_gap(site, target, mode_byte(state), kind);
}
