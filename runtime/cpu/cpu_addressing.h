// Effective-address calculators. Each fetches its operand bytes, charges its
// own penalties and returns where the datum lies and how its second byte
// wraps: direct-page and stack data wrap at $10000 in bank 0, everything
// else carries into the next bank. E: emulation mode, where the direct page
// keeps the 6502's page wrap while the low byte of D is 0.
#pragma once
#include "runtime/cpu/cpu_access.h"

struct CpuEa {
    uint32_t lo;
    uint32_t mask;  // the second byte of a 16-bit datum is at (lo + 1) & mask
};

constexpr uint32_t kCpuWrapBank0 = 0xFFFF;
constexpr uint32_t kCpuWrapLinear = 0xFFFFFF;

CPU_INLINE uint32_t cpu_data_bank(const Cpu* c) { return uint32_t(c->DB) << 16; }

CPU_INLINE void cpu_dp_penalty(Cpu* c) {
    if (c->D & 0xFF) c->cycles++;
}

// Index penalty of reads through abs,X, abs,Y and (dp),Y.
template <bool X8>
CPU_INLINE void cpu_index_penalty(Cpu* c, uint32_t base, uint32_t ea) {
    if (!X8 || ((base ^ ea) & 0xFFFF00)) c->cycles++;
}

template <class C>
CPU_INLINE uint16_t cpu_read_pointer(C* c, uint16_t at) { return cpu_read16(c, at, uint16_t(at + 1)); }

template <class C>
CPU_INLINE CpuEa cpu_addr_dp(C* c) {
    uint8_t o = cpu_fetch8(c);
    cpu_dp_penalty(c);
    return {uint16_t(c->D + o), kCpuWrapBank0};
}

template <bool E>
CPU_INLINE bool cpu_dp_page_wraps(const Cpu* c) {
    return E && !(c->D & 0xFF);
}

// dp,X and dp,Y; in emulation mode with the low byte of D at 0 the sum
// stays in the direct page.
template <bool E, class C>
CPU_INLINE CpuEa cpu_addr_dp_indexed(C* c, uint16_t index) {
    uint8_t o = cpu_fetch8(c);
    cpu_dp_penalty(c);
    if (cpu_dp_page_wraps<E>(c)) return {uint16_t(c->D | uint8_t(o + index)), kCpuWrapBank0};
    return {uint16_t(c->D + o + index), kCpuWrapBank0};
}

template <bool E, class C>
CPU_INLINE CpuEa cpu_addr_dp_x(C* c) { return cpu_addr_dp_indexed<E>(c, c->X); }

template <bool E, class C>
CPU_INLINE CpuEa cpu_addr_dp_y(C* c) { return cpu_addr_dp_indexed<E>(c, c->Y); }

// A pointer whose high byte comes from the same page as its low byte.
template <class C>
CPU_INLINE uint16_t cpu_read_pointer_in_page(C* c, uint16_t at) {
    return cpu_read16(c, at, uint16_t((at & 0xFF00) | uint8_t(at + 1)));
}

// The pointer of (dp) and (dp),Y.
template <bool E, class C>
CPU_INLINE uint16_t cpu_read_dp_pointer(C* c, uint16_t at) {
    return cpu_dp_page_wraps<E>(c) ? cpu_read_pointer_in_page(c, at) : cpu_read_pointer(c, at);
}

template <class C>
CPU_INLINE CpuEa cpu_addr_abs(C* c) { return {cpu_data_bank(c) | cpu_fetch16(c), kCpuWrapLinear}; }

template <bool X8, bool Read, class C>
CPU_INLINE CpuEa cpu_addr_abs_x(C* c) {
    uint32_t base = cpu_data_bank(c) | cpu_fetch16(c);
    uint32_t ea = (base + c->X) & 0xFFFFFF;
    if (Read) cpu_index_penalty<X8>(c, base, ea);
    return {ea, kCpuWrapLinear};
}

template <bool X8, bool Read, class C>
CPU_INLINE CpuEa cpu_addr_abs_y(C* c) {
    uint32_t base = cpu_data_bank(c) | cpu_fetch16(c);
    uint32_t ea = (base + c->Y) & 0xFFFFFF;
    if (Read) cpu_index_penalty<X8>(c, base, ea);
    return {ea, kCpuWrapLinear};
}

template <class C>
CPU_INLINE CpuEa cpu_addr_long(C* c) { return {cpu_fetch24(c), kCpuWrapLinear}; }

template <class C>
CPU_INLINE CpuEa cpu_addr_long_x(C* c) { return {(cpu_fetch24(c) + c->X) & 0xFFFFFF, kCpuWrapLinear}; }

template <bool E, class C>
CPU_INLINE CpuEa cpu_addr_dp_indirect(C* c) {
    CpuEa p = cpu_addr_dp(c);
    return {cpu_data_bank(c) | cpu_read_dp_pointer<E>(c, uint16_t(p.lo)), kCpuWrapLinear};
}

// In emulation mode the pointer's high byte is read from the page of its
// low byte, whatever D: with the low byte of D not 0 the low byte itself
// lies at D + operand + X unwrapped.
template <bool E, class C>
CPU_INLINE CpuEa cpu_addr_dp_x_indirect(C* c) {
    CpuEa p = cpu_addr_dp_x<E>(c);
    uint16_t pointer = E ? cpu_read_pointer_in_page(c, uint16_t(p.lo)) : cpu_read_pointer(c, uint16_t(p.lo));
    return {cpu_data_bank(c) | pointer, kCpuWrapLinear};
}

template <bool X8, bool Read, bool E, class C>
CPU_INLINE CpuEa cpu_addr_dp_indirect_y(C* c) {
    CpuEa p = cpu_addr_dp(c);
    uint32_t base = cpu_data_bank(c) | cpu_read_dp_pointer<E>(c, uint16_t(p.lo));
    uint32_t ea = (base + c->Y) & 0xFFFFFF;
    if (Read) cpu_index_penalty<X8>(c, base, ea);
    return {ea, kCpuWrapLinear};
}

template <class C>
CPU_INLINE uint32_t cpu_read_long_pointer(C* c, uint16_t at) {
    uint32_t lo = cpu_read_pointer(c, at);
    return lo | (uint32_t(cpu_read8(c, uint16_t(at + 2))) << 16);
}

template <class C>
CPU_INLINE CpuEa cpu_addr_dp_indirect_long(C* c) {
    CpuEa p = cpu_addr_dp(c);
    return {cpu_read_long_pointer(c, uint16_t(p.lo)), kCpuWrapLinear};
}

template <class C>
CPU_INLINE CpuEa cpu_addr_dp_indirect_long_y(C* c) {
    CpuEa p = cpu_addr_dp(c);
    return {(cpu_read_long_pointer(c, uint16_t(p.lo)) + c->Y) & 0xFFFFFF, kCpuWrapLinear};
}

template <class C>
CPU_INLINE CpuEa cpu_addr_sr(C* c) {
    uint8_t o = cpu_fetch8(c);
    return {uint16_t(c->S + o), kCpuWrapBank0};
}

template <class C>
CPU_INLINE CpuEa cpu_addr_sr_indirect_y(C* c) {
    CpuEa p = cpu_addr_sr(c);
    uint32_t base = cpu_data_bank(c) | cpu_read_pointer(c, uint16_t(p.lo));
    return {(base + c->Y) & 0xFFFFFF, kCpuWrapLinear};
}

// JMP (abs,X) and JSR (abs,X): the pointer lies in the program bank.
template <class C>
CPU_INLINE uint16_t cpu_addr_abs_x_indirect(C* c) {
    uint16_t at = uint16_t(cpu_fetch16(c) + c->X);
    uint32_t bank = uint32_t(c->PB) << 16;
    return cpu_read16(c, bank | at, bank | uint16_t(at + 1));
}
