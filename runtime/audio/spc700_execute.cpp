// The 256-way opcode dispatcher of the SPC700.
#include "runtime/audio/spc700.h"
#include "runtime/audio/spc700_ops.h"

// The row macro assigns the result of OP to A, so CMP hands back its left operand and A keeps its
// value while the flags change.
static inline uint8_t spc_alu_cmp_keep(Spc* s, uint8_t a, uint8_t b) {
    spc_alu_cmp(s, a, b);
    return a;
}

// The eight A-register forms and three memory forms of OR, AND, EOR, CMP,
// ADC and SBC share one layout within their two opcode rows.
#define SPC_ALU_ROWS(base, OP, OP_MEM)                                                        \
    case base + 0x04: s->A = OP(s, s->A, spc_read(s, spc_addr_dp(s))); break;                \
    case base + 0x05: s->A = OP(s, s->A, spc_read(s, spc_addr_abs(s))); break;               \
    case base + 0x06: s->A = OP(s, s->A, spc_read(s, spc_dp(s, s->X))); break;               \
    case base + 0x07: s->A = OP(s, s->A, spc_read(s, spc_addr_dp_x_indirect(s))); break;     \
    case base + 0x08: s->A = OP(s, s->A, spc_fetch(s)); break;                                \
    case base + 0x09: {                                                                       \
        uint8_t src = spc_read(s, spc_addr_dp(s));                                            \
        OP_MEM(s, spc_addr_dp(s), src);                                                       \
        break;                                                                                \
    }                                                                                         \
    case base + 0x14: s->A = OP(s, s->A, spc_read(s, spc_addr_dp_x(s))); break;              \
    case base + 0x15: s->A = OP(s, s->A, spc_read(s, spc_addr_abs_x(s))); break;             \
    case base + 0x16: s->A = OP(s, s->A, spc_read(s, spc_addr_abs_y(s))); break;             \
    case base + 0x17: s->A = OP(s, s->A, spc_read(s, spc_addr_dp_indirect_y(s))); break;     \
    case base + 0x18: {                                                                       \
        uint8_t imm = spc_fetch(s);                                                           \
        OP_MEM(s, spc_addr_dp(s), imm);                                                       \
        break;                                                                                \
    }                                                                                         \
    case base + 0x19: {                                                                       \
        uint8_t src = spc_read(s, spc_dp(s, s->Y));                                           \
        OP_MEM(s, spc_dp(s, s->X), src);                                                      \
        break;                                                                                \
    }

// Shifts and rotates: dp, dp+X, abs and A.
#define SPC_SHIFT_ROWS(base, OP, OP_MEM)                          \
    case base + 0x0B: OP_MEM(s, spc_addr_dp(s)); break;           \
    case base + 0x0C: OP_MEM(s, spc_addr_abs(s)); break;          \
    case base + 0x1B: OP_MEM(s, spc_addr_dp_x(s)); break;         \
    case base + 0x1C: s->A = OP(s, s->A); break;

// Divides the 16-bit value YA by X, leaving the quotient in A and the remainder in Y. With Y=0x01,
// A=0x05 and X=0x10, 261 / 16 gives A=0x10 and Y=0x05.
static void spc_div(Spc* s) {
    // H compares the low nibbles of Y and X before the division.
    s->H = (s->Y & 0x0F) >= (s->X & 0x0F);
    // A zero divisor gets fixed results here, since the integer division below would be undefined.
    // Y must take the old A before A is overwritten.
    if (s->X == 0) {
        s->Y = s->A;
        s->A = 0xFF;
        s->V = 1;
        s->N = 1;
        s->Z = 0;
        return;
    }
    unsigned ya = static_cast<unsigned>(s->Y << 8 | s->A);
    unsigned quotient = ya / s->X;
    unsigned remainder = ya % s->X;
    s->V = quotient > 0xFF;
    s->A = static_cast<uint8_t>(quotient);
    s->Y = static_cast<uint8_t>(remainder);
    spc_set_nz(s, s->A);
}

// ADDW and SUBW on YA and a direct-page word. The incoming C is not used, so these do not chain
// like ADC and SBC. N and Z describe the whole 16-bit result.
static void spc_addw(Spc* s, bool subtract) {
    uint16_t ya = static_cast<uint16_t>(s->Y << 8 | s->A);
    uint16_t w = spc_read16_dp(s, spc_fetch(s));
    uint32_t r;
    if (subtract) {
        // The difference is taken in 32 bits and may wrap; only its low 16 bits are used below.
        r = static_cast<uint32_t>(ya) - w;
        // C means no borrow: 0x1000 - 0x0001 sets it, 0x0000 - 0x0001 clears it.
        s->C = ya >= w;
        // Signed overflow needs operands of different sign and a result whose sign differs from
        // YA, as in 0x8000 - 0x0001 = 0x7FFF.
        s->V = ((ya ^ w) & (ya ^ r) & 0x8000) != 0;
        // Bit 12 of the xor is the borrow out of bit 11, and H is its inverse. 0x1000 - 0x0001
        // borrows there, so H is 0.
        s->H = ((ya ^ w ^ r) & 0x1000) == 0;
    } else {
        r = static_cast<uint32_t>(ya) + w;
        s->C = r > 0xFFFF;
        // For the addition, overflow needs operands of equal sign and a result of the other sign:
        // 0x7FFF + 0x0001 = 0x8000 sets V.
        s->V = (~(ya ^ w) & (ya ^ r) & 0x8000) != 0;
        s->H = ((ya ^ w ^ r) & 0x1000) != 0;
    }
    uint16_t result = static_cast<uint16_t>(r);
    spc_set_nz16(s, result);
    s->A = static_cast<uint8_t>(result);
    s->Y = static_cast<uint8_t>(result >> 8);
}

// Corrects A to two decimal digits after an addition, using the C and H that the addition left.
// The sum 0x99 + 0x01 = 0x9A becomes 0xFA in the first step and 0x00 in the second, with C set for
// the hundred.
static void spc_daa(Spc* s) {
    if (s->C || s->A > 0x99) {
        s->A = static_cast<uint8_t>(s->A + 0x60);
        s->C = 1;
    }
    // The low digit is tested after the high correction, which is harmless because adding 0x60
    // does not change the low nibble. A carry out of this step does not reach C.
    if (s->H || (s->A & 0x0F) > 9) s->A = static_cast<uint8_t>(s->A + 6);
    spc_set_nz(s, s->A);
}

// The counterpart for subtraction, where a clear C or H means that a borrow took place. 0x10 -
// 0x01 leaves 0x0F with C set and H clear; only the low step applies, and A becomes 0x09.
static void spc_das(Spc* s) {
    if (!s->C || s->A > 0x99) {
        s->A = static_cast<uint8_t>(s->A - 0x60);
        s->C = 0;
    }
    if (!s->H || (s->A & 0x0F) > 9) s->A = static_cast<uint8_t>(s->A - 6);
    spc_set_nz(s, s->A);
}

// On entry cycles already holds the table value, to which a taken conditional branch adds. Each
// case fetches its own operand bytes, so PC must end just past the instruction unless the case
// jumps. All 256 opcode values have a case, so the switch has no default.
void spc_execute(Spc* s, uint8_t op) {
    switch (op) {
        // Each base is a multiple of 0x20 and is added to the offsets in the macro: SBC A,#imm is
        // 0xA0 + 0x08 = 0xA8.
        SPC_ALU_ROWS(0x00, spc_alu_or, spc_or_mem)
        SPC_ALU_ROWS(0x20, spc_alu_and, spc_and_mem)
        SPC_ALU_ROWS(0x40, spc_alu_eor, spc_eor_mem)
        SPC_ALU_ROWS(0x60, spc_alu_cmp_keep, spc_cmp_mem)
        SPC_ALU_ROWS(0x80, spc_alu_adc, spc_adc_mem)
        SPC_ALU_ROWS(0xA0, spc_alu_sbc, spc_sbc_mem)
        SPC_SHIFT_ROWS(0x00, spc_alu_asl, spc_asl_mem)
        SPC_SHIFT_ROWS(0x20, spc_alu_rol, spc_rol_mem)
        SPC_SHIFT_ROWS(0x40, spc_alu_lsr, spc_lsr_mem)
        SPC_SHIFT_ROWS(0x60, spc_alu_ror, spc_ror_mem)
        SPC_SHIFT_ROWS(0x80, spc_alu_dec, spc_dec_mem)
        SPC_SHIFT_ROWS(0xA0, spc_alu_inc, spc_inc_mem)

    // Flag and control instructions.
    case 0x00: break;                                   // NOP
    // P selects page 0 or page 1 for every later direct-page operand, so CLRP and SETP change
    // which memory those operands reach.
    case 0x20: s->P = 0; break;                         // CLRP
    case 0x40: s->P = 1; break;                         // SETP
    case 0x60: s->C = 0; break;                         // CLRC
    case 0x80: s->C = 1; break;                         // SETC
    case 0xA0: s->I = 1; break;                         // EI
    case 0xC0: s->I = 0; break;                         // DI
    // CLRV clears the half carry along with V.
    case 0xE0: s->V = 0; s->H = 0; break;               // CLRV
    // Xor with 1 keeps C within 0 and 1, as the packing and carry arithmetic require.
    case 0xED: s->C ^= 1; break;                        // NOTC
    // Both opcodes only set the flag; from the next call on, spc_step returns 1 without fetching
    // anything.
    case 0xEF:                                          // SLEEP
    case 0xFF: s->halted = 1; break;                    // STOP

    // Conditional branches.
    case 0x10: spc_branch(s, !s->N); break;
    case 0x30: spc_branch(s, s->N); break;
    case 0x50: spc_branch(s, !s->V); break;
    case 0x70: spc_branch(s, s->V); break;
    case 0x90: spc_branch(s, !s->C); break;
    case 0xB0: spc_branch(s, s->C); break;
    case 0xD0: spc_branch(s, !s->Z); break;
    case 0xF0: spc_branch(s, s->Z); break;

    // TCALL n reads its vector at $FFDE - 2n.
    case 0x01: case 0x11: case 0x21: case 0x31: case 0x41: case 0x51: case 0x61: case 0x71:
    case 0x81: case 0x91: case 0xA1: case 0xB1: case 0xC1: case 0xD1: case 0xE1: case 0xF1: {
        // TCALL has no operand, so PC is already the return address.
        spc_push16(s, s->PC);
        // The high nibble of the opcode is n: 0xF1 gives n = 15 and the vector at $FFC0.
        s->PC = spc_read16(s, static_cast<uint16_t>(0xFFDE - 2 * (op >> 4)));
        break;
    }

    // SET1 / CLR1 dp.bit.
    case 0x02: case 0x22: case 0x42: case 0x62: case 0x82: case 0xA2: case 0xC2: case 0xE2: {
        // The address is computed once and kept, because spc_addr_dp consumes an operand byte each
        // time it is called.
        uint16_t a = spc_addr_dp(s);
        // The top three opcode bits are the bit number: 0x62 gives bit 3 and the mask 0x08. SET1
        // and CLR1 leave the flags alone.
        spc_write(s, a, static_cast<uint8_t>(spc_read(s, a) | (1 << (op >> 5))));
        break;
    }
    case 0x12: case 0x32: case 0x52: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2: {
        uint16_t a = spc_addr_dp(s);
        spc_write(s, a, static_cast<uint8_t>(spc_read(s, a) & ~(1 << (op >> 5))));
        break;
    }

    // BBS / BBC dp.bit, rel.
    case 0x03: case 0x23: case 0x43: case 0x63: case 0x83: case 0xA3: case 0xC3: case 0xE3: {
        // The direct-page byte precedes the displacement in the instruction, so the memory operand
        // must be read before spc_branch fetches.
        uint8_t v = spc_read(s, spc_addr_dp(s));
        spc_branch(s, (v >> (op >> 5)) & 1);
        break;
    }
    case 0x13: case 0x33: case 0x53: case 0x73: case 0x93: case 0xB3: case 0xD3: case 0xF3: {
        uint8_t v = spc_read(s, spc_addr_dp(s));
        spc_branch(s, !((v >> (op >> 5)) & 1));
        break;
    }

    // Stores (each reads its destination first) and loads.
    case 0xC4: spc_store_a(s, spc_addr_dp(s)); break;
    case 0xC5: spc_store_a(s, spc_addr_abs(s)); break;
    case 0xC6: spc_store_a(s, spc_dp(s, s->X)); break;
    case 0xC7: spc_store_a(s, spc_addr_dp_x_indirect(s)); break;
    case 0xD4: spc_store_a(s, spc_addr_dp_x(s)); break;
    case 0xD5: spc_store_a(s, spc_addr_abs_x(s)); break;
    case 0xD6: spc_store_a(s, spc_addr_abs_y(s)); break;
    case 0xD7: spc_store_a(s, spc_addr_dp_indirect_y(s)); break;
    case 0xC9: spc_store(s, spc_addr_abs(s), s->X); break;
    case 0xD8: spc_store(s, spc_addr_dp(s), s->X); break;
    case 0xD9: spc_store(s, spc_addr_dp_y(s), s->X); break;
    case 0xCB: spc_store(s, spc_addr_dp(s), s->Y); break;
    case 0xCC: spc_store(s, spc_addr_abs(s), s->Y); break;
    case 0xDB: spc_store(s, spc_addr_dp_x(s), s->Y); break;
    case 0x8F: {                                        // MOV dp,#imm
        // The immediate comes first in the code stream and the destination second, so the two
        // fetches cannot be swapped.
        uint8_t imm = spc_fetch(s);
        spc_store(s, spc_addr_dp(s), imm);
        break;
    }
    case 0xFA: {                                        // MOV dp,dp (no read of the destination)
        // Source offset first, destination offset second. No flags change, as with the other
        // stores.
        uint8_t v = spc_read(s, spc_addr_dp(s));
        spc_write(s, spc_addr_dp(s), v);
        break;
    }
    case 0xAF:                                          // MOV (X)+,A (no read)
        spc_write(s, spc_dp(s, s->X), s->A);
        // X is 8 bits wide, so stepping past 0xFF returns to the start of the same direct page.
        s->X = static_cast<uint8_t>(s->X + 1);
        break;
    // The load form does set N and Z, from the loaded value and not from the new X.
    case 0xBF:                                          // MOV A,(X)+
        s->A = spc_read(s, spc_dp(s, s->X));
        s->X = static_cast<uint8_t>(s->X + 1);
        spc_set_nz(s, s->A);
        break;
    case 0xE4: s->A = spc_read(s, spc_addr_dp(s)); spc_set_nz(s, s->A); break;
    case 0xE5: s->A = spc_read(s, spc_addr_abs(s)); spc_set_nz(s, s->A); break;
    case 0xE6: s->A = spc_read(s, spc_dp(s, s->X)); spc_set_nz(s, s->A); break;
    case 0xE7: s->A = spc_read(s, spc_addr_dp_x_indirect(s)); spc_set_nz(s, s->A); break;
    case 0xE8: s->A = spc_fetch(s); spc_set_nz(s, s->A); break;
    case 0xF4: s->A = spc_read(s, spc_addr_dp_x(s)); spc_set_nz(s, s->A); break;
    case 0xF5: s->A = spc_read(s, spc_addr_abs_x(s)); spc_set_nz(s, s->A); break;
    case 0xF6: s->A = spc_read(s, spc_addr_abs_y(s)); spc_set_nz(s, s->A); break;
    case 0xF7: s->A = spc_read(s, spc_addr_dp_indirect_y(s)); spc_set_nz(s, s->A); break;
    case 0xCD: s->X = spc_fetch(s); spc_set_nz(s, s->X); break;
    case 0xE9: s->X = spc_read(s, spc_addr_abs(s)); spc_set_nz(s, s->X); break;
    case 0xF8: s->X = spc_read(s, spc_addr_dp(s)); spc_set_nz(s, s->X); break;
    case 0xF9: s->X = spc_read(s, spc_addr_dp_y(s)); spc_set_nz(s, s->X); break;
    case 0x8D: s->Y = spc_fetch(s); spc_set_nz(s, s->Y); break;
    case 0xEB: s->Y = spc_read(s, spc_addr_dp(s)); spc_set_nz(s, s->Y); break;
    case 0xEC: s->Y = spc_read(s, spc_addr_abs(s)); spc_set_nz(s, s->Y); break;
    case 0xFB: s->Y = spc_read(s, spc_addr_dp_x(s)); spc_set_nz(s, s->Y); break;

    // Register moves.
    case 0x5D: s->X = s->A; spc_set_nz(s, s->X); break;
    case 0x7D: s->A = s->X; spc_set_nz(s, s->A); break;
    case 0x9D: s->X = s->SP; spc_set_nz(s, s->X); break;
    // The one register move here that leaves N and Z alone.
    case 0xBD: s->SP = s->X; break;
    case 0xDD: s->A = s->Y; spc_set_nz(s, s->A); break;
    case 0xFD: s->Y = s->A; spc_set_nz(s, s->Y); break;

    // Compares of X and Y.
    case 0xC8: spc_alu_cmp(s, s->X, spc_fetch(s)); break;
    case 0x1E: spc_cmp_x(s, spc_addr_abs(s)); break;
    case 0x3E: spc_cmp_x(s, spc_addr_dp(s)); break;
    case 0xAD: spc_alu_cmp(s, s->Y, spc_fetch(s)); break;
    case 0x5E: spc_cmp_y(s, spc_addr_abs(s)); break;
    case 0x7E: spc_cmp_y(s, spc_addr_dp(s)); break;

    // Register increments and decrements.
    case 0x1D: s->X = spc_alu_dec(s, s->X); break;
    case 0x3D: s->X = spc_alu_inc(s, s->X); break;
    case 0xDC: s->Y = spc_alu_dec(s, s->Y); break;
    case 0xFC: s->Y = spc_alu_inc(s, s->Y); break;

    // Stack.
    case 0x0D: spc_push(s, spc_pack_psw(s)); break;
    case 0x2D: spc_push(s, s->A); break;
    case 0x4D: spc_push(s, s->X); break;
    case 0x6D: spc_push(s, s->Y); break;
    // This replaces every flag, including P, so the direct page may change for the next
    // instruction.
    case 0x8E: spc_unpack_psw(s, spc_pop(s)); break;
    // Pops into registers leave N and Z as they were, unlike the loads above.
    case 0xAE: s->A = spc_pop(s); break;
    case 0xCE: s->X = spc_pop(s); break;
    case 0xEE: s->Y = spc_pop(s); break;

    // Memory bits: a 13-bit address and a bit number.
    case 0x0A: case 0x2A: case 0x4A: case 0x6A: case 0x8A: case 0xAA: {
        uint16_t a;
        uint8_t bit;
        spc_addr_bit(s, &a, &bit);
        // The addressed bit is brought down to 0 or 1 so that it can combine directly with C.
        // These instructions change C only and do not write memory.
        uint8_t m = (spc_read(s, a) >> bit) & 1;
        switch (op) {
        case 0x0A: s->C |= m; break;
        // The xor with 1 selects the forms that use the inverted memory bit.
        case 0x2A: s->C |= m ^ 1; break;
        case 0x4A: s->C &= m; break;
        case 0x6A: s->C &= m ^ 1; break;
        case 0x8A: s->C ^= m; break;
        default: s->C = m; break;
        }
        break;
    }
    case 0xCA: {                                        // MOV1 m.b,C
        uint16_t a;
        uint8_t bit;
        spc_addr_bit(s, &a, &bit);
        uint8_t v = spc_read(s, a);
        // Clears the target bit, then puts C in its place. With bit 3 and C=1, 0x00 becomes 0x08.
        v = static_cast<uint8_t>((v & ~(1 << bit)) | (s->C << bit));
        spc_write(s, a, v);
        break;
    }
    case 0xEA: {                                        // NOT1 m.b
        uint16_t a;
        uint8_t bit;
        spc_addr_bit(s, &a, &bit);
        spc_write(s, a, static_cast<uint8_t>(spc_read(s, a) ^ (1 << bit)));
        break;
    }

    // 16-bit operations on a direct-page word.
    case 0x1A: case 0x3A: {                             // DECW / INCW
        // The operand byte is fetched once, since the same offset serves the read and the write
        // back.
        uint8_t offset = spc_fetch(s);
        uint16_t w = spc_read16_dp(s, offset);
        // Wraps at 16 bits: INCW takes 0xFFFF to 0x0000 and sets Z. C is not touched, so the wrap
        // shows only in Z.
        w = static_cast<uint16_t>(op == 0x3A ? w + 1 : w - 1);
        spc_write16_dp(s, offset, w);
        spc_set_nz16(s, w);
        break;
    }
    case 0x5A: {                                        // CMPW YA,dp
        uint16_t ya = static_cast<uint16_t>(s->Y << 8 | s->A);
        uint16_t w = spc_read16_dp(s, spc_fetch(s));
        // Only C, N and Z are set; V and H keep their values, unlike in SUBW.
        s->C = ya >= w;
        spc_set_nz16(s, static_cast<uint16_t>(ya - w));
        break;
    }
    case 0x7A: spc_addw(s, false); break;
    case 0x9A: spc_addw(s, true); break;
    case 0xBA: {                                        // MOVW YA,dp
        uint16_t w = spc_read16_dp(s, spc_fetch(s));
        s->A = static_cast<uint8_t>(w);
        s->Y = static_cast<uint8_t>(w >> 8);
        spc_set_nz16(s, w);
        break;
    }
    case 0xDA: {                                        // MOVW dp,YA (reads the low byte first)
        uint8_t offset = spc_fetch(s);
        // The value is dropped; the read is made for its effect on the bus. Only the low byte is
        // read, while both bytes are written.
        spc_read(s, spc_dp(s, offset));
        spc_write16_dp(s, offset, static_cast<uint16_t>(s->Y << 8 | s->A));
        break;
    }

    // Multiply, divide and decimal adjust.
    case 0xCF: {                                        // MUL YA
        // 0x20 * 0x10 = 0x0200 leaves Y=0x02 and A=0x00.
        unsigned r = static_cast<unsigned>(s->Y) * s->A;
        s->A = static_cast<uint8_t>(r);
        s->Y = static_cast<uint8_t>(r >> 8);
        // N and Z follow the high byte alone: a product of 0x0034 sets Z although A is not zero.
        spc_set_nz(s, s->Y);
        break;
    }
    case 0x9E: spc_div(s); break;
    case 0xDF: spc_daa(s); break;
    case 0xBE: spc_das(s); break;
    case 0x9F:                                          // XCN
        // Swaps the two nibbles, so 0x3C becomes 0xC3.
        s->A = static_cast<uint8_t>(s->A >> 4 | s->A << 4);
        spc_set_nz(s, s->A);
        break;

    // Test-and-set / test-and-clear: N and Z as for CMP A,abs.
    case 0x0E: case 0x4E: {
        uint16_t a = spc_addr_abs(s);
        uint8_t v = spc_read(s, a);
        // The flags compare A with the value before the change, and C is left as it was.
        spc_set_nz(s, static_cast<uint8_t>(s->A - v));
        // With A=0x0F and memory 0x3C, the set form writes 0x3F and the clear form 0x30.
        spc_write(s, a, static_cast<uint8_t>(op == 0x0E ? v | s->A : v & ~s->A));
        break;
    }

    // Compare-and-branch, decrement-and-branch.
    case 0x2E: {
        // The comparison feeds only the branch; no flag changes, and the same holds for the
        // decrement forms below.
        uint8_t v = spc_read(s, spc_addr_dp(s));
        spc_branch(s, s->A != v);
        break;
    }
    case 0xDE: {
        uint8_t v = spc_read(s, spc_addr_dp_x(s));
        spc_branch(s, s->A != v);
        break;
    }
    case 0x6E: {
        uint16_t a = spc_addr_dp(s);
        // The decrement comes before the test, so a counter of 0 becomes 0xFF and the branch is
        // taken; a loop starting at 0 runs 256 times.
        uint8_t v = static_cast<uint8_t>(spc_read(s, a) - 1);
        spc_write(s, a, v);
        spc_branch(s, v != 0);
        break;
    }
    case 0xFE:
        s->Y = static_cast<uint8_t>(s->Y - 1);
        spc_branch(s, s->Y != 0);
        break;

    // Jumps, calls and returns.
    case 0x2F: {                                        // BRA: the table entry includes the jump
        // Does not go through spc_branch, which would add 2 cycles to an entry that already counts
        // the jump.
        int8_t rel = static_cast<int8_t>(spc_fetch(s));
        s->PC = static_cast<uint16_t>(s->PC + rel);
        break;
    }
    case 0x5F: s->PC = spc_addr_abs(s); break;
    // X is added to the pointer's address, not to the target: the word found at abs+X becomes PC.
    case 0x1F: s->PC = spc_read16(s, spc_addr_abs_x(s)); break;
    case 0x3F: {
        // The target is fetched before the push so that the saved PC lies past both operand bytes,
        // where RET resumes.
        uint16_t target = spc_addr_abs(s);
        spc_push16(s, s->PC);
        s->PC = target;
        break;
    }
    case 0x4F: {
        // PCALL takes a single operand byte and jumps within page $FF: 0xC0 calls $FFC0. As with
        // CALL, the fetch must come before the push.
        uint8_t offset = spc_fetch(s);
        spc_push16(s, s->PC);
        s->PC = static_cast<uint16_t>(0xFF00 | offset);
        break;
    }
    case 0x6F: s->PC = spc_pop16(s); break;
    case 0x7F:
        // Pops in the reverse of the BRK order: the PSW first, then the return address.
        spc_unpack_psw(s, spc_pop(s));
        s->PC = spc_pop16(s);
        break;
    case 0x0F:                                          // BRK
        spc_push16(s, s->PC);
        spc_push(s, spc_pack_psw(s));
        s->B = 1;
        s->I = 0;
        // This is the same vector that TCALL 0 uses.
        s->PC = spc_read16(s, 0xFFDE);
        break;
    }
}
