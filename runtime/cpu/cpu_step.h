// The step as a template on the core's record type: a record type derived
// from Cpu with bus overloads of its own (cpu_access.h) instantiates it
// where those overloads are declared, and its accesses inline into the
// step; runOpcode and runOpcodeFetched are the plain Cpu's instances.
#pragma once
#include <cstddef>
#include <cstring>

#include "runtime/common/hot_inline.h"
#include "runtime/cpu/cpu_opcodes.h"

// Base cycles per opcode, before the penalties the instruction adds itself.
inline constexpr uint8_t kCpuCycleTable[256] = {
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
template <class C>
void cpu_interrupt(C* c, uint16_t native_vector, uint16_t emulation_vector) {
    c->cycles = 7;
    uint8_t p = cpu_compose_p(c);
    if (c->flag_e) cpu_enter_vector<true>(c, uint8_t(p & ~0x10), native_vector, emulation_vector);
    else cpu_enter_vector<false>(c, p, native_vector, emulation_vector);
    c->cycles++;
}

// Stopped, waiting or an interrupt to take: returns 0 when the step should
// go on and fetch an instruction.
template <class C>
__attribute__((noinline)) unsigned cpu_step_special(C* c) {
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
    return 0;
}

static_assert(offsetof(Cpu, flag_m) == offsetof(Cpu, flag_x) + 1 && offsetof(Cpu, flag_e) == offsetof(Cpu, flag_x) + 2,
              "X, M and E lie side by side");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the mode word is read little-endian");
inline constexpr uint32_t kCpuModeX = 0x000001, kCpuModeM = 0x000100, kCpuModeBits = 0x010101;

// Every step inlines the five width switches, except in the sanitizer
// builds: instrumenting a second copy doubled the longest compile of the
// build, and there one copy, reached by a tail jump, costs nothing that is
// measured.
#ifdef HOT_SANITIZED
#define CPU_STEP_BODY __attribute__((noinline))
#else
#define CPU_STEP_BODY inline __attribute__((always_inline))
#endif

// The instruction at PB:PC whose opcode byte is op.
template <class C>
CPU_STEP_BODY unsigned cpu_execute_fetched(C* c, uint32_t at, uint8_t op) {
    c->PC++;
    c->counters.last_opcode_address = at;
    c->cycles = kCpuCycleTable[op];
    // X, M and E are neighbours in the record: one load gives the mode.
    // Emulation mode has M and X set.
    uint32_t mode;
    memcpy(&mode, &c->flag_x, sizeof mode);
    switch (mode & kCpuModeBits) {
        case 0: cpu_execute_width<false, false, false>(c, op); break;
        case kCpuModeX: cpu_execute_width<false, true, false>(c, op); break;
        case kCpuModeM: cpu_execute_width<true, false, false>(c, op); break;
        case kCpuModeM | kCpuModeX: cpu_execute_width<true, true, false>(c, op); break;
        default: cpu_execute_width<true, true, true>(c, op); break;
    }
    c->counters.instructions++;
    c->counters.cycles += c->cycles;
    return c->cycles;
}

// The cycles of a step that stopping, waiting or an interrupt takes, else 0
// (an instruction is to be fetched).
template <class C>
CPU_INLINE unsigned cpu_step_pending(C* c) {
    c->cycles = 0;
    if (__builtin_expect(c->stopped | c->waiting | c->nmi | (c->irq & ~c->flag_i), 0)) return cpu_step_special(c);
    return 0;
}

// runOpcode and runOpcodeFetched (cpu.h) of a record of type C.
template <class C>
unsigned cpu_run_opcode(C* c) {
    if (unsigned special = cpu_step_pending(c)) return special;
    uint32_t at = (uint32_t(c->PB) << 16) | c->PC;
    return cpu_execute_fetched(c, at, cpu_read8(c, at));
}

template <class C>
unsigned cpu_run_opcode_fetched(C* c, uint8_t op) {
    c->cycles = 0;
    return cpu_execute_fetched(c, (uint32_t(c->PB) << 16) | c->PC, op);
}
