// Data movement and arithmetic at a given width (W8: 8-bit when true).
// 8-bit accumulator results keep B, the high byte of A.
#pragma once
#include "runtime/cpu/cpu_addressing.h"

// Carries out the processor's data movement, logic, shifts and arithmetic, with each routine
// instantiated per operand width. Memory helpers take an effective address, move one or two bytes
// and add width cycles to c->cycles. Value operations set flags in the Cpu and either write A
// through cpu_set_a or return a result for the caller to store. At 8 bits a returned result may
// carry stray upper bits, so callers must truncate it, and N and Z come from the low byte: 0x0100
// counts as zero.
template <bool W8>
CPU_INLINE void cpu_set_nz(Cpu* c, uint32_t v) {
    if (W8) {
        c->flag_z = (v & 0xFF) == 0;
        c->flag_n = (v >> 7) & 1;
    } else {
        c->flag_z = (v & 0xFFFF) == 0;
        c->flag_n = (v >> 15) & 1;
    }
}

// Width penalty: a 16-bit datum costs one cycle more.
template <bool W8, class C>
CPU_INLINE uint16_t cpu_load(C* c, CpuEa ea) {
    if (W8) return cpu_read8(c, ea.lo);
    c->cycles++;
    // The mask decides where the second byte wraps: with 0xFFFF, a datum at 0xFFFF takes its high
    // byte from 0x0000.
    return cpu_read16(c, ea.lo, (ea.lo + 1) & ea.mask);
}

template <bool W8, class C>
CPU_INLINE void cpu_store(C* c, CpuEa ea, uint16_t v) {
    if (W8) {
        cpu_write8(c, ea.lo, uint8_t(v));
        return;
    }
    c->cycles++;
    cpu_write16(c, ea.lo, (ea.lo + 1) & ea.mask, v);
}

template <bool W8, class C>
CPU_INLINE uint16_t cpu_immediate(C* c) {
    if (W8) return cpu_fetch8(c);
    c->cycles++;
    return cpu_fetch16(c);
}

// Read-modify-write on memory; a 16-bit datum costs two cycles more.
template <bool W8, class C, typename F>
CPU_INLINE void cpu_modify(C* c, CpuEa ea, F f) {
    if (W8) {
        uint8_t v = cpu_read8(c, ea.lo);
        // f sets the flags from its untruncated result; the cast then drops bits above the byte,
        // such as the one cpu_asl shifts out.
        cpu_write8(c, ea.lo, uint8_t(f(v)));
        return;
    }
    c->cycles += 2;
    uint32_t hi = (ea.lo + 1) & ea.mask;
    uint16_t v = cpu_read16(c, ea.lo, hi);
    cpu_write16_rmw(c, ea.lo, hi, uint16_t(f(v)));
}

template <bool W8>
CPU_INLINE void cpu_set_a(Cpu* c, uint16_t v) {
    if (W8)
        c->A = uint16_t((c->A & 0xFF00) | (v & 0xFF));
    else
        c->A = v;
    // At 8 bits, A = 0x1234 and v = 0xAB leave A = 0x12AB, with N and Z taken from 0xAB.
    cpu_set_nz<W8>(c, v);
}

// Index results at 8 bits clear the high byte.
template <bool W8>
CPU_INLINE uint16_t cpu_index_value(Cpu* c, uint16_t v) {
    uint16_t r = W8 ? uint16_t(v & 0xFF) : v;
    cpu_set_nz<W8>(c, r);
    return r;
}

template <bool W8>
CPU_INLINE void cpu_lda(Cpu* c, uint16_t v) { cpu_set_a<W8>(c, v); }

// All of A takes part even at 8 bits; cpu_set_a discards the upper half of the result.
template <bool W8>
CPU_INLINE void cpu_ora(Cpu* c, uint16_t v) { cpu_set_a<W8>(c, uint16_t(c->A | v)); }

template <bool W8>
CPU_INLINE void cpu_and(Cpu* c, uint16_t v) { cpu_set_a<W8>(c, uint16_t(c->A & v)); }

template <bool W8>
CPU_INLINE void cpu_eor(Cpu* c, uint16_t v) { cpu_set_a<W8>(c, uint16_t(c->A ^ v)); }

template <bool W8>
CPU_INLINE void cpu_compare(Cpu* c, uint16_t reg, uint16_t v) {
    // Without the masks, B would take part in the carry comparison.
    if (W8) {
        reg &= 0xFF;
        v &= 0xFF;
    }
    // Carry means no borrow: 8-bit 0x10 against 0x20 clears C, and the difference wraps to 0xF0,
    // setting N.
    c->flag_c = reg >= v;
    cpu_set_nz<W8>(c, uint32_t(reg - v));
}

template <bool W8>
CPU_INLINE void cpu_cmp(Cpu* c, uint16_t v) { cpu_compare<W8>(c, c->A, v); }

template <bool W8>
CPU_INLINE void cpu_bit(Cpu* c, uint16_t v) {
    // N and V copy the operand's top two bits whatever A holds; Z alone depends on A.
    c->flag_n = W8 ? (v >> 7) & 1 : (v >> 15) & 1;
    c->flag_v = W8 ? (v >> 6) & 1 : (v >> 14) & 1;
    c->flag_z = (W8 ? (v & c->A & 0xFF) : (v & c->A)) == 0;
}

template <bool W8>
CPU_INLINE void cpu_bit_immediate(Cpu* c, uint16_t v) {
    c->flag_z = (W8 ? (v & c->A & 0xFF) : (v & c->A)) == 0;
}

template <bool W8>
CPU_INLINE uint16_t cpu_tsb(Cpu* c, uint16_t v) {
    // Z tests the old memory value against A, before the bits are set.
    c->flag_z = (W8 ? (v & c->A & 0xFF) : (v & c->A)) == 0;
    return uint16_t(v | c->A);
}

template <bool W8>
CPU_INLINE uint16_t cpu_trb(Cpu* c, uint16_t v) {
    c->flag_z = (W8 ? (v & c->A & 0xFF) : (v & c->A)) == 0;
    return uint16_t(v & ~c->A);
}

template <bool W8>
CPU_INLINE uint16_t cpu_asl(Cpu* c, uint16_t v) {
    c->flag_c = W8 ? (v >> 7) & 1 : (v >> 15) & 1;
    uint16_t r = uint16_t(v << 1);
    cpu_set_nz<W8>(c, r);
    return r;
}

template <bool W8>
CPU_INLINE uint16_t cpu_lsr(Cpu* c, uint16_t v) {
    // Bit 8 would otherwise shift down into bit 7 of the result.
    if (W8) v &= 0xFF;
    c->flag_c = v & 1;
    uint16_t r = uint16_t(v >> 1);
    cpu_set_nz<W8>(c, r);
    return r;
}

template <bool W8>
CPU_INLINE uint16_t cpu_rol(Cpu* c, uint16_t v) {
    // The old carry must enter r before the next line replaces it.
    uint16_t r = uint16_t((v << 1) | c->flag_c);
    c->flag_c = W8 ? (v >> 7) & 1 : (v >> 15) & 1;
    cpu_set_nz<W8>(c, r);
    return r;
}

template <bool W8>
CPU_INLINE uint16_t cpu_ror(Cpu* c, uint16_t v) {
    if (W8) v &= 0xFF;
    uint16_t r = uint16_t((v >> 1) | (c->flag_c << (W8 ? 7 : 15)));
    c->flag_c = v & 1;
    cpu_set_nz<W8>(c, r);
    return r;
}

template <bool W8>
CPU_INLINE uint16_t cpu_inc(Cpu* c, uint16_t v) {
    uint16_t r = uint16_t(v + 1);
    cpu_set_nz<W8>(c, r);
    return r;
}

template <bool W8>
CPU_INLINE uint16_t cpu_dec(Cpu* c, uint16_t v) {
    uint16_t r = uint16_t(v - 1);
    cpu_set_nz<W8>(c, r);
    return r;
}

template <bool W8>
CPU_INLINE void cpu_adc(Cpu* c, uint16_t operand) {
    if (W8) {
        int a = c->A & 0xFF, v = operand & 0xFF, r;
        if (!c->flag_d) {
            r = a + v + c->flag_c;
        } else {
            r = (a & 0x0F) + (v & 0x0F) + c->flag_c;
            // Decimal 0x58 + 0x46 + 1: the low digits give 15, corrected to 0x15, so r becomes
            // 0xA5; the high correction makes it 0x105, leaving A = 0x05 with carry.
            if (r > 0x09) r = ((r + 0x06) & 0x0F) + 0x10;
            r = (a & 0xF0) + (v & 0xF0) + r;
        }
        // V looks at the sum before the high digit is corrected; in the example above it is 1, but
        // would be 0 after the correction.
        c->flag_v = (~(a ^ v) & (a ^ r) & 0x80) != 0;
        if (c->flag_d && r > 0x9F) r += 0x60;
        c->flag_c = r > 0xFF;
        cpu_set_a<true>(c, uint16_t(r & 0xFF));
    } else {
        int a = c->A, v = operand, r;
        if (!c->flag_d) {
            r = a + v + c->flag_c;
        } else {
            r = (a & 0x000F) + (v & 0x000F) + c->flag_c;
            if (r > 0x0009) r = ((r + 0x0006) & 0x000F) + 0x0010;
            r = (a & 0x00F0) + (v & 0x00F0) + r;
            // Each digit is corrected before the next is added, so its carry lands in that sum.
            // The top digit waits until V is set.
            if (r > 0x009F) r = ((r + 0x0060) & 0x00FF) + 0x0100;
            r = (a & 0x0F00) + (v & 0x0F00) + r;
            if (r > 0x09FF) r = ((r + 0x0600) & 0x0FFF) + 0x1000;
            r = (a & 0xF000) + (v & 0xF000) + r;
        }
        c->flag_v = (~(a ^ v) & (a ^ r) & 0x8000) != 0;
        if (c->flag_d && r > 0x9FFF) r += 0x6000;
        c->flag_c = r > 0xFFFF;
        cpu_set_a<false>(c, uint16_t(r & 0xFFFF));
    }
}

template <bool W8>
CPU_INLINE void cpu_sbc(Cpu* c, uint16_t operand) {
    if (!c->flag_d) {
        // A - operand equals A + ~operand + C, so a set carry means no borrow.
        cpu_adc<W8>(c, uint16_t(~operand));
        return;
    }
    if (W8) {
        int a = c->A & 0xFF, v = ~operand & 0xFF, r;
        r = (a & 0x0F) + (v & 0x0F) + c->flag_c;
        // No carry out of the digit means a borrow. Decimal 0x42 - 0x15 with C set: 2 + 0xA + 1 =
        // 0x0D, less 6 is 7, and the high digits make it 0x127, so A = 0x27 with carry. A negative
        // value here needs an operand digit above 9.
        if (r < 0x10) r = (r - 0x06) & ((r - 0x06) < 0 ? 0x0F : 0x1F);
        r = (a & 0xF0) + (v & 0xF0) + r;
        c->flag_v = (~(a ^ v) & (a ^ r) & 0x80) != 0;
        if (r < 0x100) r -= 0x60;
        c->flag_c = r > 0xFF;
        cpu_set_a<true>(c, uint16_t(r & 0xFF));
    } else {
        int a = c->A, v = ~operand & 0xFFFF, r;
        r = (a & 0x000F) + (v & 0x000F) + c->flag_c;
        if (r < 0x0010) r = (r - 0x0006) & ((r - 0x0006) < 0 ? 0x000F : 0x001F);
        r = (a & 0x00F0) + (v & 0x00F0) + r;
        if (r < 0x0100) r = (r - 0x0060) & ((r - 0x0060) < 0 ? 0x00FF : 0x01FF);
        r = (a & 0x0F00) + (v & 0x0F00) + r;
        if (r < 0x1000) r = (r - 0x0600) & ((r - 0x0600) < 0 ? 0x0FFF : 0x1FFF);
        r = (a & 0xF000) + (v & 0xF000) + r;
        c->flag_v = (~(a ^ v) & (a ^ r) & 0x8000) != 0;
        if (r < 0x10000) r -= 0x6000;
        c->flag_c = r > 0xFFFF;
        cpu_set_a<false>(c, uint16_t(r & 0xFFFF));
    }
}
