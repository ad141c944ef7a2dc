// Operand addressing and ALU operations of the SPC700, shared by the
// opcode dispatcher. Every memory access goes through the APU bus.
#pragma once
#include <cstdint>

#include "runtime/audio/apu.h"
#include "runtime/audio/spc700.h"

// Forced inline: the dispatcher's cases use these on every instruction.
#define SPC_INLINE static inline __attribute__((always_inline))

SPC_INLINE uint8_t spc_read(Spc* s, uint16_t address) { return apu_bus_read(s->bus, address); }
SPC_INLINE void spc_write(Spc* s, uint16_t address, uint8_t value) { apu_bus_write(s->bus, address, value); }
// Reads the byte at PC and steps past it. Each call consumes one byte of the instruction, so the
// order of calls must follow the order of the operands. PC wraps from 0xFFFF to 0x0000.
SPC_INLINE uint8_t spc_fetch(Spc* s) {
    uint8_t v = spc_read(s, s->PC);
    s->PC = static_cast<uint16_t>(s->PC + 1);
    return v;
}
SPC_INLINE uint16_t spc_fetch16(Spc* s) {
    // Separate statements fix the order of the two fetches, low byte first; inside one expression
    // C++ would not guarantee it.
    uint8_t lo = spc_fetch(s);
    uint8_t hi = spc_fetch(s);
    return static_cast<uint16_t>(lo | (hi << 8));
}
// The shift yields 0 or 1, as the flag fields require.
static inline void spc_set_nz(Spc* s, uint8_t v) {
    s->N = v >> 7;
    s->Z = v == 0;
}
static inline void spc_set_nz16(Spc* s, uint16_t v) {
    s->N = v >> 15;
    s->Z = v == 0;
}

// Direct page: the operand byte with P as high byte; sums wrap in the page.
static inline uint16_t spc_dp(Spc* s, uint8_t offset) { return static_cast<uint16_t>(s->P << 8 | offset); }
static inline uint16_t spc_addr_dp(Spc* s) { return spc_dp(s, spc_fetch(s)); }
// The cast drops the carry before P is applied: operand 0xF0 with X=0x20 and P=1 gives 0x0110.
static inline uint16_t spc_addr_dp_x(Spc* s) { return spc_dp(s, static_cast<uint8_t>(spc_fetch(s) + s->X)); }
static inline uint16_t spc_addr_dp_y(Spc* s) { return spc_dp(s, static_cast<uint8_t>(spc_fetch(s) + s->Y)); }
static inline uint16_t spc_addr_abs(Spc* s) { return spc_fetch16(s); }
// Absolute indexing carries into the high byte and wraps only at 64 KB: 0x12F0 with X=0x20 gives
// 0x1310.
static inline uint16_t spc_addr_abs_x(Spc* s) { return static_cast<uint16_t>(spc_fetch16(s) + s->X); }
static inline uint16_t spc_addr_abs_y(Spc* s) { return static_cast<uint16_t>(spc_fetch16(s) + s->Y); }

// A 16-bit direct-page word: its two bytes at dp and dp+1 within the page.
static inline uint16_t spc_read16_dp(Spc* s, uint8_t offset) {
    uint8_t lo = spc_read(s, spc_dp(s, offset));
    // The offset wraps before the page is added, so with P=0 and offset 0xFF the high byte comes
    // from 0x0000, not 0x0100.
    uint8_t hi = spc_read(s, spc_dp(s, static_cast<uint8_t>(offset + 1)));
    return static_cast<uint16_t>(lo | (hi << 8));
}
static inline void spc_write16_dp(Spc* s, uint8_t offset, uint16_t value) {
    spc_write(s, spc_dp(s, offset), static_cast<uint8_t>(value));
    spc_write(s, spc_dp(s, static_cast<uint8_t>(offset + 1)), static_cast<uint8_t>(value >> 8));
}
// A 16-bit word anywhere in memory (vectors, JMP [abs+X]).
static inline uint16_t spc_read16(Spc* s, uint16_t address) {
    uint8_t lo = spc_read(s, address);
    // Here the increment carries across pages, unlike in the direct-page form, and wraps only
    // after 0xFFFF.
    uint8_t hi = spc_read(s, static_cast<uint16_t>(address + 1));
    return static_cast<uint16_t>(lo | (hi << 8));
}
static inline void spc_write16(Spc* s, uint16_t address, uint16_t value) {
    spc_write(s, address, static_cast<uint8_t>(value));
    spc_write(s, static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}
// X is added to the operand before the pointer is read, and the sum stays in the direct page.
static inline uint16_t spc_addr_dp_x_indirect(Spc* s) {
    return spc_read16_dp(s, static_cast<uint8_t>(spc_fetch(s) + s->X));
}
// Y is added to the pointer after it is read, so the result can cross a page: pointer 0x20F8 with
// Y=0x10 gives 0x2108.
static inline uint16_t spc_addr_dp_indirect_y(Spc* s) {
    return static_cast<uint16_t>(spc_read16_dp(s, spc_fetch(s)) + s->Y);
}

// Stack in page 1: push writes then decrements, pop increments then reads.
static inline void spc_push(Spc* s, uint8_t v) {
    // SP is 8 bits wide, so the stack wraps inside page 1: after a push at 0x0100 the next goes to
    // 0x01FF.
    spc_write(s, static_cast<uint16_t>(0x100 | s->SP), v);
    s->SP = static_cast<uint8_t>(s->SP - 1);
}
static inline uint8_t spc_pop(Spc* s) {
    s->SP = static_cast<uint8_t>(s->SP + 1);
    return spc_read(s, static_cast<uint16_t>(0x100 | s->SP));
}
// High byte first, so the word lies in memory low byte first and spc_pop16 reads it back in that
// order. With SP=0xEF, pushing 0x1234 puts 0x12 at 0x01EF and 0x34 at 0x01EE.
static inline void spc_push16(Spc* s, uint16_t v) {
    spc_push(s, static_cast<uint8_t>(v >> 8));
    spc_push(s, static_cast<uint8_t>(v));
}
static inline uint16_t spc_pop16(Spc* s) {
    uint8_t lo = spc_pop(s);
    uint8_t hi = spc_pop(s);
    return static_cast<uint16_t>(lo | (hi << 8));
}

// ALU results; the caller stores them.
static inline uint8_t spc_alu_adc(Spc* s, uint8_t a, uint8_t b) {
    // The sum is kept wider than 8 bits so that the carry can be read from it. C goes in as 0 or 1
    // and must not be updated before this line.
    unsigned r = a + b + s->C;
    // V is set when both operands have the same sign and the result has the other: 0x7F + 0x01 =
    // 0x80 sets V, and also H and N, but not C.
    s->V = (~(a ^ b) & (a ^ r) & 0x80) != 0;
    // Bit 4 of the xor is the carry out of the low nibble.
    s->H = ((a ^ b ^ r) & 0x10) != 0;
    s->C = r > 0xFF;
    spc_set_nz(s, static_cast<uint8_t>(r));
    return static_cast<uint8_t>(r);
}
// Subtracts by adding the complement, so C=1 means no borrow both going in and coming out. 0x10 -
// 0x01 with C=1 is 0x10 + 0xFE + 1 = 0x10F: the result is 0x0F, with C set and H clear.
static inline uint8_t spc_alu_sbc(Spc* s, uint8_t a, uint8_t b) {
    return spc_alu_adc(s, a, static_cast<uint8_t>(~b));
}
// Unlike SBC it ignores the incoming C and leaves V and H alone. 0x10 against 0x20 clears C and
// sets N, from 0xF0.
static inline void spc_alu_cmp(Spc* s, uint8_t a, uint8_t b) {
    s->C = a >= b;
    spc_set_nz(s, static_cast<uint8_t>(a - b));
}
static inline uint8_t spc_alu_or(Spc* s, uint8_t a, uint8_t b) { uint8_t r = a | b; spc_set_nz(s, r); return r; }
static inline uint8_t spc_alu_and(Spc* s, uint8_t a, uint8_t b) { uint8_t r = a & b; spc_set_nz(s, r); return r; }
static inline uint8_t spc_alu_eor(Spc* s, uint8_t a, uint8_t b) { uint8_t r = a ^ b; spc_set_nz(s, r); return r; }

static inline uint8_t spc_alu_asl(Spc* s, uint8_t v) {
    s->C = v >> 7;
    v = static_cast<uint8_t>(v << 1);
    spc_set_nz(s, v);
    return v;
}
static inline uint8_t spc_alu_rol(Spc* s, uint8_t v) {
    // The old carry must be saved first, since the next line replaces C with the outgoing bit.
    // 0x80 with C=1 becomes 0x01 with C still 1.
    uint8_t carry = s->C;
    s->C = v >> 7;
    v = static_cast<uint8_t>(v << 1 | carry);
    spc_set_nz(s, v);
    return v;
}
static inline uint8_t spc_alu_lsr(Spc* s, uint8_t v) {
    s->C = v & 1;
    v = v >> 1;
    // N is always 0 here, because a zero enters at the top.
    spc_set_nz(s, v);
    return v;
}
static inline uint8_t spc_alu_ror(Spc* s, uint8_t v) {
    uint8_t carry = s->C;
    s->C = v & 1;
    // The old carry enters at bit 7: 0x01 with C=1 becomes 0x80, and C is 1 again from the bit
    // shifted out.
    v = static_cast<uint8_t>(v >> 1 | carry << 7);
    spc_set_nz(s, v);
    return v;
}
// Only N and Z change. 0xFF goes to 0x00 with Z set and C untouched, so a carry survives a loop
// counter step.
static inline uint8_t spc_alu_inc(Spc* s, uint8_t v) { v = static_cast<uint8_t>(v + 1); spc_set_nz(s, v); return v; }
static inline uint8_t spc_alu_dec(Spc* s, uint8_t v) { v = static_cast<uint8_t>(v - 1); spc_set_nz(s, v); return v; }

// A, X or Y against a memory operand.
static inline void spc_adc(Spc* s, uint16_t address) { s->A = spc_alu_adc(s, s->A, spc_read(s, address)); }
static inline void spc_sbc_a(Spc* s, uint16_t address) { s->A = spc_alu_sbc(s, s->A, spc_read(s, address)); }
static inline void spc_or_a(Spc* s, uint16_t address) { s->A = spc_alu_or(s, s->A, spc_read(s, address)); }
static inline void spc_and_a(Spc* s, uint16_t address) { s->A = spc_alu_and(s, s->A, spc_read(s, address)); }
static inline void spc_eor_a(Spc* s, uint16_t address) { s->A = spc_alu_eor(s, s->A, spc_read(s, address)); }
static inline void spc_cmp_a(Spc* s, uint16_t address) { spc_alu_cmp(s, s->A, spc_read(s, address)); }
static inline void spc_cmp_x(Spc* s, uint16_t address) { spc_alu_cmp(s, s->X, spc_read(s, address)); }
static inline void spc_cmp_y(Spc* s, uint16_t address) { spc_alu_cmp(s, s->Y, spc_read(s, address)); }

// Memory-to-memory forms: the destination is read, combined with the
// source value and (except for CMP) written back.
static inline void spc_or_mem(Spc* s, uint16_t dst, uint8_t src) { spc_write(s, dst, spc_alu_or(s, spc_read(s, dst), src)); }
static inline void spc_and_mem(Spc* s, uint16_t dst, uint8_t src) { spc_write(s, dst, spc_alu_and(s, spc_read(s, dst), src)); }
static inline void spc_eor_mem(Spc* s, uint16_t dst, uint8_t src) { spc_write(s, dst, spc_alu_eor(s, spc_read(s, dst), src)); }
static inline void spc_cmp_mem(Spc* s, uint16_t dst, uint8_t src) { spc_alu_cmp(s, spc_read(s, dst), src); }
static inline void spc_adc_mem(Spc* s, uint16_t dst, uint8_t src) { spc_write(s, dst, spc_alu_adc(s, spc_read(s, dst), src)); }
// Operand order matters here: the destination is the left side, giving dst - src, less 1 more when
// C is 0.
static inline void spc_sbc_mem(Spc* s, uint16_t dst, uint8_t src) { spc_write(s, dst, spc_alu_sbc(s, spc_read(s, dst), src)); }

// Read-modify-write on memory.
static inline void spc_asl_mem(Spc* s, uint16_t a) { spc_write(s, a, spc_alu_asl(s, spc_read(s, a))); }
static inline void spc_rol_mem(Spc* s, uint16_t a) { spc_write(s, a, spc_alu_rol(s, spc_read(s, a))); }
static inline void spc_lsr_mem(Spc* s, uint16_t a) { spc_write(s, a, spc_alu_lsr(s, spc_read(s, a))); }
static inline void spc_ror_mem(Spc* s, uint16_t a) { spc_write(s, a, spc_alu_ror(s, spc_read(s, a))); }
static inline void spc_inc_mem(Spc* s, uint16_t a) { spc_write(s, a, spc_alu_inc(s, spc_read(s, a))); }
static inline void spc_dec_mem(Spc* s, uint16_t a) { spc_write(s, a, spc_alu_dec(s, spc_read(s, a))); }

// Stores read the destination once first (a timer counter read clears it).
static inline void spc_store(Spc* s, uint16_t address, uint8_t value) {
    // The value is dropped on purpose. Removing this read would lose its side effects on the bus.
    spc_read(s, address);
    spc_write(s, address, value);
}
static inline void spc_store_a(Spc* s, uint16_t address) { spc_store(s, address, s->A); }

// The displacement is fetched even when the branch is not taken; otherwise it would be executed as
// the next opcode.
SPC_INLINE void spc_branch(Spc* s, bool taken) {
    int8_t rel = static_cast<int8_t>(spc_fetch(s));
    if (!taken) return;
    // The signed displacement counts from the byte after itself. For a two-byte branch at 0x0200,
    // 0xFE gives 0x0202 - 2, a jump to itself.
    s->PC = static_cast<uint16_t>(s->PC + rel);
    s->cycles = static_cast<uint8_t>(s->cycles + 2);
}

// The memory-bit operand: a 13-bit address and a 3-bit bit number.
static inline void spc_addr_bit(Spc* s, uint16_t* address, uint8_t* bit) {
    // The top three bits give the bit number: operand 0x6123 means bit 3 of address 0x0123. Only
    // the first 8 KB can be reached this way.
    uint16_t operand = spc_fetch16(s);
    *address = operand & 0x1FFF;
    *bit = static_cast<uint8_t>(operand >> 13);
}
