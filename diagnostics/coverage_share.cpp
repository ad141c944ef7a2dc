// How much of the CPU's time the interpreter ran, for the post-mortem report.
#include "diagnostics/coverage.h"
#include "runtime/common/frame_count.h"
#include "runtime/cpu/cpu.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

void coverage_write_execution_share(FILE* report) {
    uint64_t interp_cycles = cpu_total_cycles();
    // The report may be written before the machine was built.
    const CpuState* cpu = g_snes ? &g_snes->cpu_state : nullptr;
    uint64_t cpu_cycles = cpu ? cpu->cpu_cycles : 0;
    uint64_t master_cycles = cpu ? cpu->master_clock : 0;
    double interp_pct = 0.0, aot_pct = 0.0;
    if (cpu_cycles != 0) {
        interp_pct = (double)interp_cycles * 100.0 / (double)cpu_cycles;
        if (interp_pct > 100.0) interp_pct = 100.0;
        aot_pct = 100.0 - interp_pct;
    }
    fprintf(report,
            "  \"execution_share\": {\"frame\": %d, \"interp_insns\": %llu, \"interp_cycles\": %llu, "
            "\"cpu_cycles\": %llu, \"master_cycles\": %llu, \"interp_cycle_pct\": %.4f, \"aot_cycle_pct\": %.4f},\n",
            (int)g_frame_counter, (unsigned long long)cpu_total_instructions(), (unsigned long long)interp_cycles,
            (unsigned long long)cpu_cycles, (unsigned long long)master_cycles, interp_pct, aot_pct);
}
