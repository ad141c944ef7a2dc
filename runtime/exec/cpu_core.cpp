// Creation, reset and the step: interrupts, idle states, the cycle table
// and the process-wide counters.
#include <cstdlib>

#include "runtime/exec/cpu_access.h"
#include "runtime/exec/cpu_ops.h"

CpuCounters g_cpu_counters;

namespace {

// Base cycles per opcode, before the penalties the instruction adds itself.
constexpr uint8_t kCpuCycleTable[256] = {
    7, 6, 7, 4, 5, 3, 5, 6, 3, 2, 2, 4, 6, 4, 6, 5,  // 0x
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 2, 2, 6, 4, 7, 5,  // 1x
    6, 6, 8, 4, 3, 3, 5, 6, 4, 2, 2, 5, 4, 4, 6, 5,  // 2x
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 2, 2, 4, 4, 7, 5,  // 3x
    6, 6, 2, 4, 7, 3, 5, 6, 3, 2, 2, 3, 3, 4, 6, 5,  // 4x
    2, 5, 5, 7, 7, 4, 6, 6, 2, 4, 3, 2, 4, 4, 7, 5,  // 5x
    6, 6, 6, 4, 3, 3, 5, 6, 4, 2, 2, 6, 5, 4, 6, 5,  // 6x
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 4, 2, 6, 4, 7, 5,  // 7x
    3, 6, 4, 4, 3, 3, 3, 6, 2, 2, 2, 3, 4, 4, 4, 5,  // 8x
    2, 6, 5, 7, 4, 4, 4, 6, 2, 5, 2, 2, 4, 5, 5, 5,  // 9x
    2, 6, 2, 4, 3, 3, 3, 6, 2, 2, 2, 4, 4, 4, 4, 5,  // Ax
    2, 5, 5, 7, 4, 4, 4, 6, 2, 4, 2, 2, 4, 4, 4, 5,  // Bx
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // Cx
    2, 5, 5, 7, 6, 4, 6, 6, 2, 4, 3, 3, 6, 4, 7, 5,  // Dx
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // Ex
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 4, 2, 8, 4, 7, 5,  // Fx
};

// NMI and IRQ entry: 7 cycles plus 1, whatever the mode. Hardware
// interrupts push P with bit 4 clear in emulation mode, so that a handler
// can tell them from BRK.
void cpu_interrupt(Cpu* c, uint16_t native_vector, uint16_t emulation_vector) {
    c->cycles = 7;
    uint8_t p = cpu_compose_p(c);
    if (c->flag_e) p &= uint8_t(~0x10);
    cpu_enter_vector(c, p, native_vector, emulation_vector);
    c->cycles++;
}

}  // namespace

Cpu* cpu_create(void* context, CpuRead8Fn read8, CpuWrite8Fn write8) {
    Cpu* c = static_cast<Cpu*>(calloc(1, sizeof(Cpu)));
    if (!c) return nullptr;
    c->context = context;
    c->read8 = read8;
    c->write8 = write8;
    c->brk_diag = 1;
    return c;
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

unsigned runOpcode(Cpu* c) {
    c->cycles = 0;
    if (c->stopped) return 1;
    if (c->waiting) {
        if (!c->nmi && !c->irq) return 1;
        c->waiting = 0;  // an IRQ ends WAI even while I is set
    }
    if (c->nmi) {
        c->nmi = 0;
        cpu_interrupt(c, 0xFFEA, 0xFFFA);
        return c->cycles;
    }
    if (c->irq && !c->flag_i) {
        c->irq = 0;
        cpu_interrupt(c, 0xFFEE, 0xFFFE);
        return c->cycles;
    }
    uint32_t at = (uint32_t(c->PB) << 16) | c->PC;
    uint8_t op = cpu_read8(c, at);
    c->PC++;
    g_cpu_counters.last_opcode_address = at;
    c->cycles = kCpuCycleTable[op];
    cpu_execute(c, op);
    g_cpu_counters.instructions++;
    g_cpu_counters.cycles += c->cycles;
    return c->cycles;
}

void cpu_set_brk_diag(Cpu* c, bool on) {
    if (c) c->brk_diag = on ? 1 : 0;
}

void cpu_set_pea_quirk(Cpu* c, bool on) {
    if (c) c->pea_clears_y = on ? 1 : 0;
}

uint8_t cpu_get_p(const Cpu* c) { return cpu_compose_p(c); }

uint64_t cpu_total_cycles() { return g_cpu_counters.cycles; }

uint64_t cpu_total_instructions() { return g_cpu_counters.instructions; }
