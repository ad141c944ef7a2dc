// Core-internal: the opcode executor, one switch per M/X width pair and one
// for emulation mode (8/8), so that width and mode tests fold away: the
// native-mode switches never look at E. Included by the step alone, so that
// the dispatch inlines into it.
#pragma once
#include "runtime/cpu/cpu_alu.h"

// Decodes one opcode byte and carries it out on the Cpu record. The step has already moved PC past
// the opcode and loaded c->cycles with the base count; the chosen case fetches its operands, forms
// an address, calls the ALU helpers and adds its penalties to c->cycles. Fetches advance PC, so
// operands must be read before PC is pushed or used as a base. The switch is picked before the
// instruction runs, so an instruction that changes M, X or E finishes at the old widths and the
// next step sees the new ones.
template <class C>
CPU_INLINE void cpu_branch(C* c, bool taken) {
    int8_t offset = int8_t(cpu_fetch8(c));
    if (taken) {
        // The offset is signed and counts from the byte after the operand, so 0xFE (-2) branches
        // back to the branch itself. PC wraps at 16 bits and PB stays as it is.
        c->PC = uint16_t(c->PC + offset);
        c->cycles++;
    }
}

template <bool M8>
CPU_INLINE void cpu_accumulator(Cpu* c, uint16_t (*f)(Cpu*, uint16_t)) {
    // f must be the instance of the same width, as it sets the flags. At 8 bits it gets A without
    // B, and the merge below puts B back and drops any bit shifted out above the byte.
    uint16_t r = f(c, M8 ? uint16_t(c->A & 0xFF) : c->A);
    c->A = M8 ? uint16_t((c->A & 0xFF00) | (r & 0xFF)) : r;
}

template <bool X8, bool E, class C>
CPU_INLINE void cpu_push_index(C* c, uint16_t v) {
    if (X8) {
        cpu_push8<E>(c, uint8_t(v));
    } else {
        c->cycles++;
        cpu_push16<E>(c, v);
    }
}

template <bool X8, bool E, class C>
CPU_INLINE uint16_t cpu_pull_index(C* c) {
    // Pulls set N and Z, unlike pushes, and an 8-bit pull leaves the register's high byte zero.
    if (X8) return cpu_index_value<true>(c, cpu_pull8<E>(c));
    c->cycles++;
    return cpu_index_value<false>(c, cpu_pull16<E>(c));
}

// A 16-bit push or pull of the stack instructions the 65816 added.
template <bool E, class C>
CPU_INLINE void cpu_push16_full_s(C* c, uint16_t v) {
    // The push runs by native rules, so S may leave page 1 between the two bytes; S is put back
    // after the second. Correcting it after each byte would send the second one to another address
    // when S starts at 0x0100.
    cpu_push16<false>(c, v);
    cpu_stack_to_page1<E>(c);
}

template <bool E, class C>
CPU_INLINE uint16_t cpu_pull16_full_s(C* c) {
    uint16_t v = cpu_pull16<false>(c);
    cpu_stack_to_page1<E>(c);
    return v;
}

template <int Step, class C>
CPU_INLINE void cpu_block_move(C* c, bool x8) {
    // The destination bank comes first in the instruction stream, ahead of the source bank.
    uint8_t dst = cpu_fetch8(c);
    uint8_t src = cpu_fetch8(c);
    // DB keeps the destination bank after the move ends, so later absolute accesses use it.
    c->DB = dst;
    uint8_t v = cpu_read8(c, (uint32_t(src) << 16) | c->X);
    cpu_write8(c, (uint32_t(dst) << 16) | c->Y, v);
    c->X = uint16_t(c->X + Step);
    c->Y = uint16_t(c->Y + Step);
    // A holds the byte count less one, at 16 bits whatever M says. The test sees the value before
    // the decrement: A = 2 moves three bytes and ends at 0xFFFF. Until then PC goes back over the
    // opcode and both bank bytes, so the next step runs the instruction again and an interrupt can
    // be taken between bytes.
    if (c->A-- != 0) c->PC = uint16_t(c->PC - 3);
    // Eight-bit indexes wrap within the page: 0xFF plus 1 becomes 0x00, and 0x00 less 1 becomes
    // 0xFF.
    if (x8) {
        c->X &= 0xFF;
        c->Y &= 0xFF;
    }
}

// The ALU families of the "cc = 01" column: ORA, AND, EOR, ADC, LDA, CMP, SBC.
#define CPU_READ_FAMILY(base, FN)                                                                  \
    case base + 0x01: FN<M8>(c, cpu_load<M8>(c, cpu_addr_dp_x_indirect<E>(c))); break;                \
    case base + 0x03: FN<M8>(c, cpu_load<M8>(c, cpu_addr_sr(c))); break;                           \
    case base + 0x05: FN<M8>(c, cpu_load<M8>(c, cpu_addr_dp(c))); break;                           \
    case base + 0x07: FN<M8>(c, cpu_load<M8>(c, cpu_addr_dp_indirect_long(c))); break;             \
    case base + 0x09: FN<M8>(c, cpu_immediate<M8>(c)); break;                                      \
    case base + 0x0D: FN<M8>(c, cpu_load<M8>(c, cpu_addr_abs(c))); break;                          \
    case base + 0x0F: FN<M8>(c, cpu_load<M8>(c, cpu_addr_long(c))); break;                         \
    case base + 0x11: FN<M8>(c, cpu_load<M8>(c, cpu_addr_dp_indirect_y<X8, true, E>(c))); break;      \
    case base + 0x12: FN<M8>(c, cpu_load<M8>(c, cpu_addr_dp_indirect<E>(c))); break;                  \
    case base + 0x13: FN<M8>(c, cpu_load<M8>(c, cpu_addr_sr_indirect_y(c))); break;                \
    case base + 0x15: FN<M8>(c, cpu_load<M8>(c, cpu_addr_dp_x<E>(c))); break;                         \
    case base + 0x17: FN<M8>(c, cpu_load<M8>(c, cpu_addr_dp_indirect_long_y(c))); break;           \
    case base + 0x19: FN<M8>(c, cpu_load<M8>(c, cpu_addr_abs_y<X8, true>(c))); break;              \
    case base + 0x1D: FN<M8>(c, cpu_load<M8>(c, cpu_addr_abs_x<X8, true>(c))); break;              \
    case base + 0x1F: FN<M8>(c, cpu_load<M8>(c, cpu_addr_long_x(c))); break;

// Shifts, rotates, INC and DEC on memory: dp, abs, dp,X, abs,X.
#define CPU_MODIFY_FAMILY(base, FN)                                                                \
    case base + 0x06: cpu_modify<M8>(c, cpu_addr_dp(c), [c](uint16_t v) { return FN<M8>(c, v); }); break;   \
    case base + 0x0E: cpu_modify<M8>(c, cpu_addr_abs(c), [c](uint16_t v) { return FN<M8>(c, v); }); break;  \
    case base + 0x16: cpu_modify<M8>(c, cpu_addr_dp_x<E>(c), [c](uint16_t v) { return FN<M8>(c, v); }); break; \
    case base + 0x1E:                                                                              \
        cpu_modify<M8>(c, cpu_addr_abs_x<X8, false>(c), [c](uint16_t v) { return FN<M8>(c, v); }); \
        break;

// M8 sets the width of A and of memory operands, X8 that of the index registers; the step
// instantiates E together with both. Passing C through lets a derived record's own bus overloads
// be chosen. All 256 opcode values have a case, so there is no default.
template <bool M8, bool X8, bool E, class C>
CPU_INLINE void cpu_execute_width(C* c, uint8_t op) {
    switch (op) {
        CPU_READ_FAMILY(0x00, cpu_ora)
        CPU_READ_FAMILY(0x20, cpu_and)
        CPU_READ_FAMILY(0x40, cpu_eor)
        CPU_READ_FAMILY(0x60, cpu_adc)
        CPU_READ_FAMILY(0xA0, cpu_lda)
        CPU_READ_FAMILY(0xC0, cpu_cmp)
        CPU_READ_FAMILY(0xE0, cpu_sbc)

        CPU_MODIFY_FAMILY(0x00, cpu_asl)
        CPU_MODIFY_FAMILY(0x20, cpu_rol)
        CPU_MODIFY_FAMILY(0x40, cpu_lsr)
        CPU_MODIFY_FAMILY(0x60, cpu_ror)
        CPU_MODIFY_FAMILY(0xC0, cpu_dec)
        CPU_MODIFY_FAMILY(0xE0, cpu_inc)

        // STA
        case 0x81: cpu_store<M8>(c, cpu_addr_dp_x_indirect<E>(c), c->A); break;
        case 0x83: cpu_store<M8>(c, cpu_addr_sr(c), c->A); break;
        case 0x85: cpu_store<M8>(c, cpu_addr_dp(c), c->A); break;
        case 0x87: cpu_store<M8>(c, cpu_addr_dp_indirect_long(c), c->A); break;
        case 0x8D: cpu_store<M8>(c, cpu_addr_abs(c), c->A); break;
        case 0x8F: cpu_store<M8>(c, cpu_addr_long(c), c->A); break;
        // Stores pass false where the loads pass true in the indexed modes: the cycle table
        // already starts 0x91 at 6 against 5 for 0xB1, so the extra indexing cycle must not be
        // charged again.
        case 0x91: cpu_store<M8>(c, cpu_addr_dp_indirect_y<X8, false, E>(c), c->A); break;
        case 0x92: cpu_store<M8>(c, cpu_addr_dp_indirect<E>(c), c->A); break;
        case 0x93: cpu_store<M8>(c, cpu_addr_sr_indirect_y(c), c->A); break;
        case 0x95: cpu_store<M8>(c, cpu_addr_dp_x<E>(c), c->A); break;
        case 0x97: cpu_store<M8>(c, cpu_addr_dp_indirect_long_y(c), c->A); break;
        case 0x99: cpu_store<M8>(c, cpu_addr_abs_y<X8, false>(c), c->A); break;
        case 0x9D: cpu_store<M8>(c, cpu_addr_abs_x<X8, false>(c), c->A); break;
        case 0x9F: cpu_store<M8>(c, cpu_addr_long_x(c), c->A); break;

        // STZ
        case 0x64: cpu_store<M8>(c, cpu_addr_dp(c), 0); break;
        // STZ follows the width of M, like STA, and leaves the flags alone.
        case 0x74: cpu_store<M8>(c, cpu_addr_dp_x<E>(c), 0); break;
        case 0x9C: cpu_store<M8>(c, cpu_addr_abs(c), 0); break;
        case 0x9E: cpu_store<M8>(c, cpu_addr_abs_x<X8, false>(c), 0); break;

        // BIT
        case 0x24: cpu_bit<M8>(c, cpu_load<M8>(c, cpu_addr_dp(c))); break;
        case 0x2C: cpu_bit<M8>(c, cpu_load<M8>(c, cpu_addr_abs(c))); break;
        case 0x34: cpu_bit<M8>(c, cpu_load<M8>(c, cpu_addr_dp_x<E>(c))); break;
        case 0x3C: cpu_bit<M8>(c, cpu_load<M8>(c, cpu_addr_abs_x<X8, true>(c))); break;
        case 0x89: cpu_bit_immediate<M8>(c, cpu_immediate<M8>(c)); break;

        // TSB, TRB
        case 0x04: cpu_modify<M8>(c, cpu_addr_dp(c), [c](uint16_t v) { return cpu_tsb<M8>(c, v); }); break;
        // TSB and TRB set Z inside the lambda, from the value just read and before the write-back.
        case 0x0C: cpu_modify<M8>(c, cpu_addr_abs(c), [c](uint16_t v) { return cpu_tsb<M8>(c, v); }); break;
        case 0x14: cpu_modify<M8>(c, cpu_addr_dp(c), [c](uint16_t v) { return cpu_trb<M8>(c, v); }); break;
        case 0x1C: cpu_modify<M8>(c, cpu_addr_abs(c), [c](uint16_t v) { return cpu_trb<M8>(c, v); }); break;

        // Accumulator shifts and increments
        case 0x0A: cpu_accumulator<M8>(c, cpu_asl<M8>); break;
        // These take the same cycles at both widths, since cpu_accumulator touches no memory.
        case 0x2A: cpu_accumulator<M8>(c, cpu_rol<M8>); break;
        case 0x4A: cpu_accumulator<M8>(c, cpu_lsr<M8>); break;
        case 0x6A: cpu_accumulator<M8>(c, cpu_ror<M8>); break;
        case 0x1A: cpu_accumulator<M8>(c, cpu_inc<M8>); break;
        case 0x3A: cpu_accumulator<M8>(c, cpu_dec<M8>); break;

        // LDX, LDY, STX, STY, CPX, CPY
        case 0xA2: c->X = cpu_index_value<X8>(c, cpu_immediate<X8>(c)); break;
        // Index loads, stores and compares go by X8, so a 16-bit X can be loaded while A is 8 bits
        // wide.
        case 0xA6: c->X = cpu_index_value<X8>(c, cpu_load<X8>(c, cpu_addr_dp(c))); break;
        case 0xB6: c->X = cpu_index_value<X8>(c, cpu_load<X8>(c, cpu_addr_dp_y<E>(c))); break;
        case 0xAE: c->X = cpu_index_value<X8>(c, cpu_load<X8>(c, cpu_addr_abs(c))); break;
        case 0xBE: c->X = cpu_index_value<X8>(c, cpu_load<X8>(c, cpu_addr_abs_y<X8, true>(c))); break;
        case 0xA0: c->Y = cpu_index_value<X8>(c, cpu_immediate<X8>(c)); break;
        case 0xA4: c->Y = cpu_index_value<X8>(c, cpu_load<X8>(c, cpu_addr_dp(c))); break;
        case 0xB4: c->Y = cpu_index_value<X8>(c, cpu_load<X8>(c, cpu_addr_dp_x<E>(c))); break;
        case 0xAC: c->Y = cpu_index_value<X8>(c, cpu_load<X8>(c, cpu_addr_abs(c))); break;
        case 0xBC: c->Y = cpu_index_value<X8>(c, cpu_load<X8>(c, cpu_addr_abs_x<X8, true>(c))); break;
        case 0x86: cpu_store<X8>(c, cpu_addr_dp(c), c->X); break;
        case 0x96: cpu_store<X8>(c, cpu_addr_dp_y<E>(c), c->X); break;
        case 0x8E: cpu_store<X8>(c, cpu_addr_abs(c), c->X); break;
        case 0x84: cpu_store<X8>(c, cpu_addr_dp(c), c->Y); break;
        case 0x94: cpu_store<X8>(c, cpu_addr_dp_x<E>(c), c->Y); break;
        case 0x8C: cpu_store<X8>(c, cpu_addr_abs(c), c->Y); break;
        case 0xE0: cpu_compare<X8>(c, c->X, cpu_immediate<X8>(c)); break;
        case 0xE4: cpu_compare<X8>(c, c->X, cpu_load<X8>(c, cpu_addr_dp(c))); break;
        case 0xEC: cpu_compare<X8>(c, c->X, cpu_load<X8>(c, cpu_addr_abs(c))); break;
        case 0xC0: cpu_compare<X8>(c, c->Y, cpu_immediate<X8>(c)); break;
        case 0xC4: cpu_compare<X8>(c, c->Y, cpu_load<X8>(c, cpu_addr_dp(c))); break;
        case 0xCC: cpu_compare<X8>(c, c->Y, cpu_load<X8>(c, cpu_addr_abs(c))); break;

        // Index increments
        case 0xE8: c->X = cpu_index_value<X8>(c, uint16_t(c->X + 1)); break;
        // The wrap comes from cpu_index_value: 0x00 less 1 is 0xFFFF, cut to 0xFF at 8 bits, with
        // N set.
        case 0xCA: c->X = cpu_index_value<X8>(c, uint16_t(c->X - 1)); break;
        case 0xC8: c->Y = cpu_index_value<X8>(c, uint16_t(c->Y + 1)); break;
        case 0x88: c->Y = cpu_index_value<X8>(c, uint16_t(c->Y - 1)); break;

        // Transfers
        case 0xAA: c->X = cpu_index_value<X8>(c, c->A); break;
        // The width of the destination decides. With 16-bit indexes and an 8-bit A, the whole of A
        // is copied, B included: A = 0x12AB gives Y = 0x12AB.
        case 0xA8: c->Y = cpu_index_value<X8>(c, c->A); break;
        case 0xBA: c->X = cpu_index_value<X8>(c, c->S); break;
        case 0x9B: c->Y = cpu_index_value<X8>(c, c->X); break;
        case 0xBB: c->X = cpu_index_value<X8>(c, c->Y); break;
        // Going the other way, M8 decides, and an 8-bit transfer keeps B.
        case 0x8A: cpu_set_a<M8>(c, c->X); break;
        case 0x98: cpu_set_a<M8>(c, c->Y); break;
        // In emulation mode S stays in page 1.
        case 0x9A: c->S = E ? uint16_t(0x0100 | (c->X & 0xFF)) : c->X; break;
        // Transfers into S set no flags, unlike the other transfers here.
        case 0x1B: c->S = E ? uint16_t(0x0100 | (c->A & 0xFF)) : c->A; break;
        // Transfers between A and S or D move 16 bits and take N and Z from all 16, whatever M
        // says.
        case 0x3B: c->A = c->S; cpu_set_nz<false>(c, c->A); break;
        case 0x5B: c->D = c->A; cpu_set_nz<false>(c, c->D); break;
        case 0x7B: c->A = c->D; cpu_set_nz<false>(c, c->A); break;
        case 0xEB:
            c->A = uint16_t((c->A >> 8) | (c->A << 8));
            // The flags describe the new low byte at either width of A: 0x80FF becomes 0xFF80, so
            // N is set and Z is clear.
            cpu_set_nz<true>(c, c->A);
            break;

        // Branches
        case 0x10: cpu_branch(c, !c->flag_n); break;
        case 0x30: cpu_branch(c, c->flag_n); break;
        case 0x50: cpu_branch(c, !c->flag_v); break;
        case 0x70: cpu_branch(c, c->flag_v); break;
        case 0x90: cpu_branch(c, !c->flag_c); break;
        case 0xB0: cpu_branch(c, c->flag_c); break;
        case 0xD0: cpu_branch(c, !c->flag_z); break;
        case 0xF0: cpu_branch(c, c->flag_z); break;
        case 0x80: {  // BRA: its table count already includes the taken branch
            int8_t offset = int8_t(cpu_fetch8(c));
            c->PC = uint16_t(c->PC + offset);
            break;
        }
        case 0x82: {
            uint16_t offset = cpu_fetch16(c);
            // The 16-bit offset reaches the whole bank and wraps inside it: PC 0xFFF0 plus 0x0020
            // gives 0x0010 with PB unchanged.
            c->PC = uint16_t(c->PC + offset);
            break;
        }

        // Jumps, calls, returns
        case 0x4C: c->PC = cpu_fetch16(c); break;
        case 0x5C: {
            // The full target is fetched before PC or PB changes, because the operand bytes still
            // lie at the old address.
            uint32_t target = cpu_fetch24(c);
            c->PC = uint16_t(target);
            c->PB = uint8_t(target >> 16);
            break;
        }
        case 0x6C: c->PC = cpu_read_pointer(c, cpu_fetch16(c)); break;
        case 0x7C: c->PC = cpu_addr_abs_x_indirect(c); break;
        case 0xDC: {
            uint32_t target = cpu_read_long_pointer(c, cpu_fetch16(c));
            c->PC = uint16_t(target);
            c->PB = uint8_t(target >> 16);
            break;
        }
        case 0x20: {
            uint16_t target = cpu_fetch16(c);
            // The pushed address is that of the last operand byte, and RTS adds the 1 back. A JSR
            // at 0x8000 has PC at 0x8003 here, pushes 0x8002 and returns to 0x8003.
            cpu_push16<E>(c, uint16_t(c->PC - 1));
            c->PC = target;
            break;
        }
        case 0xFC: {
            // This call also fetches the operand, so it must come before PC is pushed as the
            // return address.
            uint16_t target = cpu_addr_abs_x_indirect(c);
            cpu_push16_full_s<E>(c, uint16_t(c->PC - 1));
            c->PC = target;
            break;
        }
        case 0x22: {
            uint32_t target = cpu_fetch24(c);
            // PB goes first and so lies above the return address, matching RTL, which pulls PC and
            // then PB. S is brought back to page 1 after the last of the three bytes, by
            // cpu_push16_full_s.
            cpu_push8<false>(c, c->PB);
            cpu_push16_full_s<E>(c, uint16_t(c->PC - 1));
            c->PC = uint16_t(target);
            c->PB = uint8_t(target >> 16);
            break;
        }
        case 0x60: c->PC = uint16_t(cpu_pull16<E>(c) + 1); break;
        case 0x6B:
            c->PC = uint16_t(cpu_pull16<false>(c) + 1);
            c->PB = cpu_pull8<false>(c);
            // The correction waits until all three bytes are pulled, so that they come from
            // consecutive addresses even across the page boundary.
            cpu_stack_to_page1<E>(c);
            break;
        case 0x40:
            // Emulation-mode frames carry no program bank.
            cpu_set_p(c, cpu_pull8<E>(c));
            // No 1 is added, unlike RTS: an interrupt frame holds the exact address to resume at.
            c->PC = cpu_pull16<E>(c);
            if (!E) c->PB = cpu_pull8<false>(c);
            c->cycles++;
            break;

        // Software interrupts
        case 0x00:
            // The report must precede the next fetch, since it takes PC - 1 as the address of the
            // opcode.
            if (c->brk_diag) cpu_report_brk(c);
            // The byte after the opcode is read and dropped, so the return address is the opcode's
            // plus 2.
            cpu_fetch8(c);
            if (!E) c->cycles++;
            // In emulation mode BRK shares vector 0xFFFE with IRQ, so bit 4 of the pushed P is set
            // to tell them apart. Native mode needs no mark, having 0xFFE6 for BRK and 0xFFEE for
            // IRQ.
            cpu_enter_vector<E>(c, cpu_compose_p(c) | (E ? 0x10 : 0), 0xFFE6, 0xFFFE);
            break;
        case 0x02:
            cpu_fetch8(c);
            c->cycles++;
            // COP has a vector of its own in both modes, so nothing is added to P.
            cpu_enter_vector<E>(c, cpu_compose_p(c), 0xFFE4, 0xFFF4);
            break;

        // Stack: in emulation mode the 6502's own instructions keep S in page 1
        // byte by byte; PLB, PHD, PLD, PEA, PEI and PER use all of S first.
        case 0x48:
            if (M8) {
                cpu_push8<E>(c, uint8_t(c->A));
            } else {
                c->cycles++;
                cpu_push16<E>(c, c->A);
            }
            break;
        case 0x68:
            if (M8) {
                // Going through cpu_set_a keeps B on an 8-bit pull and sets N and Z.
                cpu_set_a<true>(c, cpu_pull8<E>(c));
            } else {
                c->cycles++;
                cpu_set_a<false>(c, cpu_pull16<E>(c));
            }
            break;
        case 0xDA: cpu_push_index<X8, E>(c, c->X); break;
        case 0x5A: cpu_push_index<X8, E>(c, c->Y); break;
        case 0xFA: c->X = cpu_pull_index<X8, E>(c); break;
        case 0x7A: c->Y = cpu_pull_index<X8, E>(c); break;
        case 0x08: cpu_push8<E>(c, cpu_compose_p(c)); break;
        // The pulled P can change M and X, so the length of a following immediate operand may
        // change too.
        case 0x28: cpu_set_p(c, cpu_pull8<E>(c)); break;
        case 0x8B: cpu_push8<E>(c, c->DB); break;
        case 0xAB:
            c->DB = cpu_pull8<false>(c);
            cpu_stack_to_page1<E>(c);
            // DB is a byte, so the flags are taken at 8 bits whatever M and X say.
            cpu_set_nz<true>(c, c->DB);
            break;
        case 0x4B: cpu_push8<E>(c, c->PB); break;
        case 0x0B: cpu_push16_full_s<E>(c, c->D); break;
        case 0x2B:
            c->D = cpu_pull16_full_s<E>(c);
            // D is 16 bits wide in every mode, and so are its flags.
            cpu_set_nz<false>(c, c->D);
            break;
        case 0xF4: {
            uint16_t v = cpu_fetch16(c);
            // Takes effect after cpu_set_pea_quirk has switched it on, and for this one operand
            // value; Y is cleared without touching the flags, and the push goes ahead as usual.
            if (c->pea_clears_y && v == 0xC2AE) c->Y = 0;
            cpu_push16_full_s<E>(c, v);
            break;
        }
        case 0xD4: {
            CpuEa p = cpu_addr_dp(c);
            // PEI pushes the word stored at the direct-page address, not the address itself.
            cpu_push16_full_s<E>(c, cpu_read_pointer(c, uint16_t(p.lo)));
            break;
        }
        case 0x62: {
            uint16_t offset = cpu_fetch16(c);
            // PER pushes an address without reading memory there. PC is already past the operand,
            // so at 0x8000 an offset of 0x0010 pushes 0x8013.
            cpu_push16_full_s<E>(c, uint16_t(c->PC + offset));
            break;
        }

        // Status
        case 0x18: c->flag_c = 0; break;
        case 0x38: c->flag_c = 1; break;
        case 0x58: c->flag_i = 0; break;
        case 0x78: c->flag_i = 1; break;
        case 0xD8: c->flag_d = 0; break;
        case 0xF8: c->flag_d = 1; break;
        case 0xB8: c->flag_v = 0; break;
        // Bits set in the operand are cleared in P, and in the next case set. In native mode an
        // operand of 0x30 clears M and X, so the next step runs with 16-bit A and indexes.
        case 0xC2: cpu_set_p(c, cpu_compose_p(c) & ~cpu_fetch8(c)); break;
        case 0xE2: cpu_set_p(c, cpu_compose_p(c) | cpu_fetch8(c)); break;
        case 0xFB: {
            uint8_t carry = c->flag_c;
            c->flag_c = c->flag_e;
            c->flag_e = carry;
            // P is composed and applied again after the swap, so both calls see the new E and the
            // new carry.
            cpu_set_p(c, cpu_compose_p(c));
            break;
        }

        // Block moves: one byte per execution
        case 0x54: cpu_block_move<1>(c, X8); break;
        // Stepping down suits overlapping blocks whose destination lies above the source; X and Y
        // then start at the last bytes.
        case 0x44: cpu_block_move<-1>(c, X8); break;

        // Idle and miscellaneous
        case 0xCB: c->waiting = 1; break;
        // The flag acts from the next step on: cpu_step_special returns 1 cycle without fetching.
        // An NMI or IRQ ends waiting but not stopped, which is tested first.
        case 0xDB: c->stopped = 1; break;
        // The operand is fetched and dropped, making this a two-byte instruction with no other
        // effect.
        case 0x42: cpu_fetch8(c); break;
        case 0xEA: break;
    }
}

#undef CPU_READ_FAMILY
#undef CPU_MODIFY_FAMILY
