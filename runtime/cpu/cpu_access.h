// Core-internal bus, stack and status helpers shared by the step and the
// opcode executor. Everything here is on the per-instruction path.
#pragma once
#include "runtime/common/hot_inline.h"
#include "runtime/cpu/cpu.h"

#define CPU_INLINE HOT_INLINE

// Prints the "[brk]" line (a limited number of times per process).
void cpu_report_brk(const Cpu* cpu);

// The bus as a plain Cpu reaches it, through its callbacks. Every core
// operation below takes the record as a C*: a record type derived from Cpu
// that has overloads of its own of these four (found for it where the step
// is instantiated, see cpu_step.h) has them inlined into its step instead.
inline uint8_t cpu_bus_read8(Cpu* c, uint32_t address) { return c->read8(c->context, address); }
inline void cpu_bus_write8(Cpu* c, uint32_t address, uint8_t value) { c->write8(c->context, address, value); }
inline bool cpu_bus_read16(Cpu* c, uint32_t lo, uint32_t hi, uint16_t* out) {
    return c->read16 && c->read16(c->context, lo, hi, out);
}
inline bool cpu_bus_write16(Cpu* c, uint32_t lo, uint32_t hi, uint16_t v, bool high_first) {
    return c->write16 && c->write16(c->context, lo, hi, v, high_first);
}

template <class C>
CPU_INLINE uint8_t cpu_read8(C* c, uint32_t address) { return cpu_bus_read8(c, address); }

template <class C>
CPU_INLINE void cpu_write8(C* c, uint32_t address, uint8_t value) { cpu_bus_write8(c, address, value); }

template <class C>
CPU_INLINE uint8_t cpu_fetch8(C* c) {
    uint8_t v = cpu_read8(c, (uint32_t(c->PB) << 16) | c->PC);
    c->PC++;
    return v;
}

template <class C>
CPU_INLINE uint16_t cpu_fetch16(C* c) {
    uint16_t lo = cpu_fetch8(c);
    return uint16_t(lo | (cpu_fetch8(c) << 8));
}

template <class C>
CPU_INLINE uint32_t cpu_fetch24(C* c) {
    uint32_t lo = cpu_fetch16(c);
    return lo | (uint32_t(cpu_fetch8(c)) << 16);
}

template <class C>
CPU_INLINE uint16_t cpu_read16(C* c, uint32_t lo, uint32_t hi) {
    uint16_t v;
    if (cpu_bus_read16(c, lo, hi, &v)) return v;
    uint16_t low = cpu_read8(c, lo);
    return uint16_t(low | (cpu_read8(c, hi) << 8));
}

template <class C>
CPU_INLINE void cpu_write16(C* c, uint32_t lo, uint32_t hi, uint16_t v) {
    if (cpu_bus_write16(c, lo, hi, v, false)) return;
    cpu_write8(c, lo, uint8_t(v));
    cpu_write8(c, hi, uint8_t(v >> 8));
}

// Read-modify-write stores go high byte first.
template <class C>
CPU_INLINE void cpu_write16_rmw(C* c, uint32_t lo, uint32_t hi, uint16_t v) {
    if (cpu_bus_write16(c, lo, hi, v, true)) return;
    cpu_write8(c, hi, uint8_t(v >> 8));
    cpu_write8(c, lo, uint8_t(v));
}

// One stack byte. Page1: S is kept in page 1 after the byte, as the 6502's
// own stack instructions do in emulation mode.
template <bool Page1, class C>
CPU_INLINE void cpu_push8(C* c, uint8_t v) {
    cpu_write8(c, c->S, v);
    c->S--;
    if (Page1) c->S = uint16_t(0x0100 | (c->S & 0xFF));
}

template <bool Page1, class C>
CPU_INLINE uint8_t cpu_pull8(C* c) {
    c->S++;
    if (Page1) c->S = uint16_t(0x0100 | (c->S & 0xFF));
    return cpu_read8(c, c->S);
}

template <bool Page1, class C>
CPU_INLINE void cpu_push16(C* c, uint16_t v) {
    cpu_push8<Page1>(c, uint8_t(v >> 8));
    cpu_push8<Page1>(c, uint8_t(v));
}

template <bool Page1, class C>
CPU_INLINE uint16_t cpu_pull16(C* c) {
    uint16_t lo = cpu_pull8<Page1>(c);
    return uint16_t(lo | (cpu_pull8<Page1>(c) << 8));
}

// The stack instructions the 65816 added address the stack with all 16 bits
// of S and only then, in emulation mode, put S back into page 1.
template <bool E>
CPU_INLINE void cpu_stack_to_page1(Cpu* c) {
    if (E) c->S = uint16_t(0x0100 | (c->S & 0xFF));
}

CPU_INLINE uint8_t cpu_compose_p(const Cpu* c) {
    return uint8_t((c->flag_n << 7) | (c->flag_v << 6) | (c->flag_m << 5) | (c->flag_x << 4) | (c->flag_d << 3) |
                   (c->flag_i << 2) | (c->flag_z << 1) | c->flag_c);
}

// Loads the flag bytes from a P value and applies the width rules of the
// current mode.
CPU_INLINE void cpu_set_p(Cpu* c, uint8_t p) {
    c->flag_n = (p >> 7) & 1;
    c->flag_v = (p >> 6) & 1;
    c->flag_m = (p >> 5) & 1;
    c->flag_x = (p >> 4) & 1;
    c->flag_d = (p >> 3) & 1;
    c->flag_i = (p >> 2) & 1;
    c->flag_z = (p >> 1) & 1;
    c->flag_c = p & 1;
    if (c->flag_e) {
        c->flag_m = 1;
        c->flag_x = 1;
        c->S = uint16_t(0x0100 | (c->S & 0xFF));
    }
    if (c->flag_x) {
        c->X &= 0xFF;
        c->Y &= 0xFF;
    }
}

// Pushes the return frame and loads the vector. In emulation mode the frame
// has no program bank (RTI pulls none there), it stays in page 1 and the
// emulation vector is used.
template <bool E, class C>
CPU_INLINE void cpu_enter_vector(C* c, uint8_t p, uint16_t native_vector, uint16_t emulation_vector) {
    if (!E) cpu_push8<false>(c, c->PB);
    cpu_push16<E>(c, c->PC);
    cpu_push8<E>(c, p);
    c->flag_i = 1;
    c->flag_d = 0;
    c->PB = 0;
    uint16_t v = E ? emulation_vector : native_vector;
    c->PC = cpu_read16(c, v, uint16_t(v + 1));
}
