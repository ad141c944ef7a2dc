// Register transfer between the interpreter core and the shared context,
// and the context written back at a run's end.
#include <cstddef>
#include <cstring>

#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_run_state.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

// P from the flag bytes C Z V N I D X M, which lie in this order in the Cpu
// and hold 0 or 1: one multiply moves each byte's bit to its place in P (N
// bit 7, V 6, M 5, X 4, D 3, I 2, Z 1, C 0) in the top byte; the partial
// products below it land on distinct bits, so nothing carries into it.
static_assert(offsetof(Cpu, flag_m) == offsetof(Cpu, flag_c) + 7, "C..M lie packed in the Cpu");
static inline uint8_t pack_p(const Cpu* c) {
    constexpr uint64_t kGather = 1ull << 56 | 1ull << 49 | 1ull << 46 | 1ull << 39 | 1ull << 26 | 1ull << 19 |
                                 1ull << 12 | 1ull << 5;
    uint64_t flags;
    memcpy(&flags, &c->flag_c, sizeof flags);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    flags = __builtin_bswap64(flags);
#endif
    return (uint8_t)((flags * kGather) >> 56);
}

void interp_store_context(const Cpu* cpu, CpuState* state) {
    state->A = cpu->A;
    state->X = cpu->X;
    state->Y = cpu->Y;
    state->S = cpu->S;
    state->D = cpu->D;
    state->DB = cpu->DB;
    state->PB = cpu->PB;
    state->flag_c = cpu->flag_c;
    state->flag_z = cpu->flag_z;
    state->flag_v = cpu->flag_v;
    state->flag_n = cpu->flag_n;
    state->flag_i = cpu->flag_i;
    state->flag_d = cpu->flag_d;
    state->flag_m = cpu->flag_m;
    state->flag_x = cpu->flag_x;
    state->flag_e = cpu->flag_e;
    state->P = pack_p(cpu);
}

void interp_load_registers(Cpu* cpu, const CpuState* state) {
    cpu->A = state->A;
    cpu->X = state->X;
    cpu->Y = state->Y;
    cpu->S = state->S;
    cpu->D = state->D;
    cpu->DB = state->DB;
    cpu->flag_c = state->flag_c ? 1 : 0;
    cpu->flag_z = state->flag_z ? 1 : 0;
    cpu->flag_v = state->flag_v ? 1 : 0;
    cpu->flag_n = state->flag_n ? 1 : 0;
    cpu->flag_i = state->flag_i ? 1 : 0;
    cpu->flag_d = state->flag_d ? 1 : 0;
    cpu->flag_m = state->flag_m ? 1 : 0;
    cpu->flag_x = state->flag_x ? 1 : 0;
    cpu->flag_e = state->flag_e ? 1 : 0;
}

void interp_fold_counters(InterpRun* run) {
    CpuCounters& run_counts = run->cpu.counters;
    if (run_counts.instructions == 0) return;
    CpuCounters& machine = g_snes->cpu_counters;
    machine.instructions += run_counts.instructions;
    machine.cycles += run_counts.cycles;
    machine.last_opcode_address = run_counts.last_opcode_address;
    run_counts = CpuCounters{};
}

void interp_finish_exit(InterpRun* run) {
    interp_store_context(&run->cpu, run->state);
    interp_apu_flush(run->state);
}
