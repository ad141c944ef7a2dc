// How much of the CPU's time the interpreter ran, for the post-mortem report.
// Also written from a fatal-signal handler: the writer's own formatting only.
#include "diagnostics/coverage.h"
#include "runtime/common/frame_count.h"
#include "runtime/cpu/cpu.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

void coverage_write_execution_share(ReportWriter* report) {
    // The report may be written before the machine was built.
    const CpuCounters interp = g_snes ? g_snes->cpu_counters : CpuCounters{};
    const uint64_t interp_cycles = interp.cycles;
    const CpuState* cpu = g_snes ? &g_snes->cpu_state : nullptr;
    uint64_t cpu_cycles = cpu ? cpu->cpu_cycles : 0;
    uint64_t master_cycles = cpu ? cpu->master_clock : 0;
    double interp_pct = 0.0, aot_pct = 0.0;
    if (cpu_cycles != 0) {
        interp_pct = (double)interp_cycles * 100.0 / (double)cpu_cycles;
        if (interp_pct > 100.0) interp_pct = 100.0;
        aot_pct = 100.0 - interp_pct;
    }
    report_put(report, "  \"execution_share\": {\"frame\": ");
    report_put_i64(report, (int32_t)g_frame_counter);
    report_put(report, ", \"interp_insns\": ");
    report_put_u64(report, interp.instructions);
    report_put(report, ", \"interp_cycles\": ");
    report_put_u64(report, interp_cycles);
    report_put(report, ", \"cpu_cycles\": ");
    report_put_u64(report, cpu_cycles);
    report_put(report, ", \"master_cycles\": ");
    report_put_u64(report, master_cycles);
    report_put(report, ", \"interp_cycle_pct\": ");
    report_put_fixed4(report, interp_pct);
    report_put(report, ", \"aot_cycle_pct\": ");
    report_put_fixed4(report, aot_pct);
    report_put(report, "},\n");
}
