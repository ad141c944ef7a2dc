// Creation, reset, the switches and the BRK report.
#include <cstdio>
#include <cstdlib>

#include "runtime/cpu/cpu_access.h"

// Sets up and resets the Cpu record and reports BRK. cpu_create zeroes a record and passes it to
// cpu_init, which stores the bus callbacks; cpu_reset reads the start address over the bus, so it
// must come after them. The report count is shared by all cores.
int g_cpu_brk_reports = 0;

namespace {

constexpr int kBrkReportLimit = 8;

}  // namespace

void cpu_report_brk(const Cpu* c) {
    if (g_cpu_brk_reports >= kBrkReportLimit) return;
    g_cpu_brk_reports++;
    // PC is already past the opcode, so PC - 1 is the address of the BRK itself.
    fprintf(stderr,
            "[brk] architectural BRK at $%02X:%04X (m=%d x=%d e=%d sp=$%04X) -- vectoring; a guest that "
            "reaches BRK is off the rails\n",
            c->PB, uint16_t(c->PC - 1), c->flag_m, c->flag_x, c->flag_e, c->S);
}

Cpu* cpu_create(void* context, CpuRead8Fn read8, CpuWrite8Fn write8) {
    Cpu* c = static_cast<Cpu*>(calloc(1, sizeof(Cpu)));
    // cpu_init sets four fields; the zeros in the rest come from calloc.
    if (c) cpu_init(c, context, read8, write8);
    return c;
}

void cpu_init(Cpu* c, void* context, CpuRead8Fn read8, CpuWrite8Fn write8) {
    c->context = context;
    c->read8 = read8;
    c->write8 = write8;
    c->brk_diag = 1;
}

void cpu_reset(Cpu* c) {
    c->A = c->X = c->Y = c->D = 0;
    c->PB = c->DB = 0;
    c->S = 0x0100;
    c->flag_c = c->flag_z = c->flag_v = c->flag_n = c->flag_d = 0;
    c->flag_i = c->flag_x = c->flag_m = c->flag_e = 1;
    c->irq = c->nmi = c->waiting = c->stopped = 0;
    c->cycles = 0;
    uint16_t lo = cpu_read8(c, 0xFFFC);
    c->PC = uint16_t(lo | (cpu_read8(c, 0xFFFD) << 8));
}

void cpu_set_brk_diag(Cpu* c, bool on) {
    if (c) c->brk_diag = on ? 1 : 0;
}

void cpu_set_pea_quirk(Cpu* c, bool on) {
    if (c) c->pea_clears_y = on ? 1 : 0;
}

uint8_t cpu_get_p(const Cpu* c) { return cpu_compose_p(c); }
