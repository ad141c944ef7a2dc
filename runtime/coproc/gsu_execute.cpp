// The GSU instruction set, the one-byte pipeline and the step loop.
//
// The byte after the opcode is already in the pipeline when the opcode
// runs, so R15 then holds the address of that byte, and a jump or branch
// executes the byte after it before the target.
#include "runtime/coproc/gsu_core.h"

namespace {

constexpr uint16_t kAlt3 = kSfrAlt1 | kSfrAlt2;

inline uint16_t alt(const Gsu* g) { return g->sfr & kAlt3; }
inline bool alt1(const Gsu* g) { return (g->sfr & kSfrAlt1) != 0; }
inline bool alt2(const Gsu* g) { return (g->sfr & kSfrAlt2) != 0; }
inline uint16_t rs(const Gsu* g) { return g->r[g->sreg]; }
inline void set_rd(Gsu* g, uint16_t value) { gsu_write_reg(g, g->dreg, value); }

inline void set_flag(Gsu* g, uint16_t bit, bool on) {
    g->sfr = on ? (uint16_t)(g->sfr | bit) : (uint16_t)(g->sfr & ~bit);
}

inline void set_sz(Gsu* g, uint16_t value) {
    g->sfr = (uint16_t)((g->sfr & ~(kSfrS | kSfrZ)) | ((value & 0x8000) ? kSfrS : 0) | (value == 0 ? kSfrZ : 0));
}

// Every instruction but the prefixes and branches ends the prefix state.
inline void end_prefix(Gsu* g) {
    g->sfr &= (uint16_t)~(kSfrAlt1 | kSfrAlt2 | kSfrB);
    g->sreg = g->dreg = 0;
}

// POR bit 0x04 is tested first and moves the high nibble of the byte down; bit 0x08 takes its low
// nibble. Both keep the high nibble of COLR: with COLR 0x5A and byte 0xC3 the results are 0x5C and
// 0x53.
inline uint8_t colour_rule(const Gsu* g, uint8_t byte) {
    if (g->por & 0x04) return (uint8_t)((g->colr & 0xF0) | (byte >> 4));
    if (g->por & 0x08) return (uint8_t)((g->colr & 0xF0) | (byte & 0x0F));
    return byte;
}

// S equal to OV after a subtraction means signed greater or equal, so 0x06 and 0x07 are the signed
// tests. The caller passes only 0x05 to 0x0F, which leaves 0x0F for the default.
bool branch_taken(const Gsu* g, uint8_t opcode) {
    bool s = g->sfr & kSfrS, ov = g->sfr & kSfrOv, z = g->sfr & kSfrZ, cy = g->sfr & kSfrCy;
    switch (opcode) {
    case 0x05: return true;
    case 0x06: return s == ov;
    case 0x07: return s != ov;
    case 0x08: return !z;
    case 0x09: return z;
    case 0x0A: return !s;
    case 0x0B: return s;
    case 0x0C: return !cy;
    case 0x0D: return cy;
    case 0x0E: return !ov;
    default: return ov;
    }
}

// The second request waits for the first byte to land, so only the high byte is still buffered on
// return. The XOR keeps both bytes in one aligned pair: a word at 0x1001 has its high byte at
// 0x1000.
void write_word(Gsu* g, uint16_t address, uint16_t value) {
    gsu_ram_write_request(g, address, (uint8_t)value);
    gsu_ram_write_request(g, address ^ 1, (uint8_t)(value >> 8));
}

uint16_t fetch_word(Gsu* g) {
    uint8_t lo = gsu_fetch(g);
    return (uint16_t)(lo | gsu_fetch(g) << 8);
}

void stop(Gsu* g) {
    if (!(g->cfgr & kCfgrIrqMask)) {
        g->sfr |= kSfrIrq;
        g->irq_line = 1;
    }
    g->sfr &= (uint16_t)~kSfrGo;
    // Drops the byte fetched after STOP. The next run then begins with a NOP, and that step
    // fetches the first opcode from the new R15.
    g->pipeline = 0x01;
    gsu_close_run(g);
}

void add(Gsu* g, unsigned n) {
    uint16_t a = rs(g);
    uint16_t operand = alt2(g) ? (uint16_t)n : g->r[n];
    // ALT1 adds the old carry, so it is read before the flags below change.
    uint32_t carry = alt1(g) && (g->sfr & kSfrCy) ? 1 : 0;
    uint32_t r = (uint32_t)a + operand + carry;
    // Overflow means operands of equal sign gave a result of the other sign: 0x7FFF + 1 = 0x8000
    // sets OV and leaves CY clear.
    set_flag(g, kSfrOv, (~(operand ^ a) & (operand ^ r) & 0x8000) != 0);
    set_flag(g, kSfrCy, r > 0xFFFF);
    set_rd(g, (uint16_t)r);
    set_sz(g, (uint16_t)r);
}

// SUB Rn, SBC Rn, SUB #n and CMP Rn.
void sub(Gsu* g, unsigned n) {
    uint16_t mode = alt(g);
    int32_t a = rs(g);
    int32_t operand = mode == kSfrAlt2 ? (int32_t)n : g->r[n];
    // CY is an inverted borrow: 3 - 5 clears it, and a following SBC takes one more away. Only
    // ALT1 alone selects SBC; ALT3 is CMP and ignores the carry.
    int32_t borrow = mode == kSfrAlt1 && !(g->sfr & kSfrCy) ? 1 : 0;
    int32_t r = a - borrow - operand;
    set_flag(g, kSfrOv, ((a ^ r) & (operand ^ a) & 0x8000) != 0);
    set_flag(g, kSfrCy, r >= 0);
    set_sz(g, (uint16_t)r);
    // CMP must not even mark Rd as written, or a compare with Rd = R15 would count as a jump.
    if (mode != kAlt3) set_rd(g, (uint16_t)r);
}

// The flags look at the top bits of both result bytes, and Z is set when bits are found, not when
// the result is zero. R7 = 0x1234 and R8 = 0x5678 give 0x1256, which sets OV, CY and Z and clears
// S.
void merge(Gsu* g) {
    uint16_t r = (uint16_t)((g->r[7] & 0xFF00) | (g->r[8] >> 8));
    set_rd(g, r);
    set_flag(g, kSfrOv, (r & 0xC0C0) != 0);
    set_flag(g, kSfrS, (r & 0x8080) != 0);
    set_flag(g, kSfrCy, (r & 0xE0E0) != 0);
    set_flag(g, kSfrZ, (r & 0xF0F0) != 0);
}

// Only the low bytes are multiplied, signed unless ALT1 is set: 0xFF times 2 gives 0xFFFE signed
// and 0x01FE unsigned.
void mult(Gsu* g, unsigned n) {
    uint16_t operand = alt2(g) ? (uint16_t)n : g->r[n];
    uint16_t r = alt1(g) ? (uint16_t)((rs(g) & 0xFF) * (operand & 0xFF))
                         : (uint16_t)((int8_t)rs(g) * (int8_t)operand);
    set_rd(g, r);
    set_sz(g, r);
    if (!(g->cfgr & kCfgrFastMultiply)) gsu_tick(g, g->clsr ? 1 : 2);
}

// FMULT, and LMULT with the low half in R4 (written first, so Rd = R4
// keeps the high half).
void fmult(Gsu* g) {
    int32_t p = (int32_t)(int16_t)rs(g) * (int16_t)g->r[6];
    if (alt1(g)) gsu_write_reg(g, 4, (uint16_t)p);
    uint16_t high = (uint16_t)((uint32_t)p >> 16);
    set_rd(g, high);
    set_flag(g, kSfrS, p < 0);
    set_flag(g, kSfrZ, high == 0);
    // CY keeps the top bit of the low half, which lets a program round: 0x4000 times 3 is 0xC000,
    // so Rd is 0, Z is set and CY is 1.
    set_flag(g, kSfrCy, (p & 0x8000) != 0);
    uint32_t extra = (g->cfgr & kCfgrFastMultiply) ? 3 : 7;
    gsu_tick(g, g->clsr ? extra : extra * 2);
}

// The bit shifted out goes to CY, after ROR has used the old carry. ASR leaves 0xFFFF at 0xFFFF,
// while DIV2 turns it into 0.
void shift_right(Gsu* g, uint8_t opcode) {
    uint16_t a = rs(g);
    uint16_t r;
    if (opcode == 0x03) r = a >> 1;                                       // LSR
    else if (opcode == 0x97) r = (uint16_t)((g->sfr & kSfrCy ? 0x8000 : 0) | a >> 1);  // ROR
    else r = (alt1(g) && a == 0xFFFF) ? 0 : (uint16_t)((int16_t)a >> 1);  // ASR, DIV2
    set_flag(g, kSfrCy, a & 1);
    set_rd(g, r);
    set_sz(g, r);
}

void jump(Gsu* g, unsigned n) {
    // With ALT1 this is a long jump: Rn gives the bank and Rs the address. Cache lines are found
    // by their distance from CBR alone, so those of the old bank must be dropped.
    if (alt1(g)) {
        uint16_t target = rs(g);
        g->pbr = g->r[n] & 0x7F;
        gsu_write_reg(g, 15, target);
        g->cbr = target & 0xFFF0;
        gsu_cache_invalidate(g);
    } else {
        gsu_write_reg(g, 15, g->r[n]);
    }
}

void get_byte(Gsu* g) {
    // A write to R14 may have started a read that is still counting down; without the wait the
    // previous byte would be used.
    gsu_wait_rom_buffer(g);
    uint8_t b = g->rom_byte;
    // With byte 0x80 and Rs = 0x1234 the four cases give 0x0080, 0x8034, 0x1280 and 0xFF80. No
    // flags change.
    switch (alt(g)) {
    case 0: set_rd(g, b); break;
    case kSfrAlt1: set_rd(g, (uint16_t)(b << 8 | (rs(g) & 0xFF))); break;
    case kSfrAlt2: set_rd(g, (uint16_t)((rs(g) & 0xFF00) | b)); break;
    default: set_rd(g, (uint16_t)(int16_t)(int8_t)b); break;
    }
}

// GETC, RAMB and ROMB.
void opcode_df(Gsu* g) {
    uint16_t mode = alt(g);
    if (mode == kSfrAlt2) {
        // A buffered write takes its bank from RAMBR when it lands, so it must finish before the
        // bank changes.
        gsu_wait_ram_buffer(g);
        g->rambr = rs(g) & 1;
    } else if (mode == kAlt3) {
        // A pending read likewise uses ROMBR only at the end of its countdown, so it completes
        // under the old bank.
        gsu_wait_rom_buffer(g);
        g->rombr = rs(g) & 0x7F;
    } else {
        gsu_wait_rom_buffer(g);
        g->colr = colour_rule(g, g->rom_byte);
    }
}

// IBT, LMS and SMS.
void opcode_a(Gsu* g, unsigned n) {
    uint16_t mode = alt(g);
    if (mode == kSfrAlt2) {
        uint16_t a = (uint16_t)(gsu_fetch(g) * 2);
        write_word(g, a, g->r[n]);
    } else if (mode & kSfrAlt1) {
        // The operand counts words, so the short form reaches even addresses from 0 to 0x1FE.
        uint16_t a = (uint16_t)(gsu_fetch(g) * 2);
        g->last_ram_address = a;
        uint8_t lo = gsu_ram_read(g, a);
        gsu_write_reg(g, n, (uint16_t)(lo | gsu_ram_read(g, (uint16_t)(a + 1)) << 8));
    } else {
        gsu_write_reg(g, n, (uint16_t)(int16_t)(int8_t)gsu_fetch(g));
    }
}

// IWT, LM and SM.
void opcode_f(Gsu* g, unsigned n) {
    uint16_t mode = alt(g);
    uint16_t word = fetch_word(g);
    if (mode == kSfrAlt2) {
        write_word(g, word, g->r[n]);
    } else if (mode & kSfrAlt1) {
        g->last_ram_address = word;
        uint8_t lo = gsu_ram_read(g, word);
        gsu_write_reg(g, n, (uint16_t)(lo | gsu_ram_read(g, word ^ 1) << 8));
    } else {
        gsu_write_reg(g, n, word);
    }
}

}  // namespace

// R15 moves on without its written mark, so the step still adds its own increment after the last
// operand byte.
uint8_t gsu_fetch(Gsu* gsu) {
    uint8_t operand = gsu->pipeline;
    gsu->r[15]++;
    gsu->pipeline = gsu_cache_fill(gsu, gsu->r[15]);
    return operand;
}

void gsu_execute(Gsu* g, uint8_t op) {
    unsigned n = op & 0x0F;
    switch (op >> 4) {
    case 0x0:
        if (op >= 0x05) {
            int8_t displacement = (int8_t)gsu_fetch(g);
            // The displacement counts from the byte after the operand. A branch at 0x8000 with
            // displacement 4 goes to 0x8006, once the byte at 0x8002 has run.
            if (branch_taken(g, op)) gsu_write_reg(g, 15, (uint16_t)(g->r[15] + displacement));
            return;  // the prefix state survives a branch
        }
        if (op == 0x00) {
            stop(g);
        } else if (op == 0x02) {
            uint16_t base = g->r[15] & 0xFFF0;
            // A CACHE met again in the same 16-byte block keeps the lines already loaded.
            if (g->cbr != base) {
                g->cbr = base;
                gsu_cache_invalidate(g);
            }
        } else if (op == 0x03) {
            shift_right(g, op);
        } else if (op == 0x04) {
            uint16_t a = rs(g);
            uint16_t r = (uint16_t)(a << 1 | (g->sfr & kSfrCy ? 1 : 0));
            set_flag(g, kSfrCy, a & 0x8000);
            set_rd(g, r);
            set_sz(g, r);
        }
        break;
    case 0x1:  // TO, or MOVE after WITH
        // TO returns early so that the chosen register and any ALT bits last into the next
        // instruction.
        if (!(g->sfr & kSfrB)) {
            g->dreg = (uint8_t)n;
            return;
        }
        gsu_write_reg(g, n, rs(g));
        break;
    case 0x2:  // WITH
        g->sreg = g->dreg = (uint8_t)n;
        g->sfr |= kSfrB;
        return;
    case 0x3:
        if (n <= 0x0B) {  // STW, STB
            uint16_t a = g->r[n];
            g->last_ram_address = a;
            if (alt1(g)) gsu_ram_write_request(g, a, (uint8_t)rs(g));
            else write_word(g, a, rs(g));
        } else if (n == 0x0C) {  // LOOP
            uint16_t count = (uint16_t)(g->r[12] - 1);
            gsu_write_reg(g, 12, count);
            set_sz(g, count);
            // R12 = 1 ends the loop, while R12 = 0 wraps to 0xFFFF and goes round again.
            if (count != 0) gsu_write_reg(g, 15, g->r[13]);
        } else {  // ALT1, ALT2, ALT3
            g->sfr &= (uint16_t)~kSfrB;
            // The bits accumulate: ALT1 followed by ALT2 acts as ALT3.
            g->sfr |= n == 0x0D ? kSfrAlt1 : n == 0x0E ? kSfrAlt2 : kAlt3;
            return;
        }
        break;
    case 0x4:
        if (n <= 0x0B) {  // LDW, LDB
            uint16_t a = g->r[n];
            g->last_ram_address = a;
            uint8_t lo = gsu_ram_read(g, a);
            set_rd(g, alt1(g) ? lo : (uint16_t)(lo | gsu_ram_read(g, a ^ 1) << 8));
        } else if (n == 0x0C) {
            if (alt1(g)) gsu_rpix(g);
            else gsu_plot(g);
        } else if (n == 0x0D) {  // SWAP
            uint16_t a = rs(g);
            uint16_t r = (uint16_t)(a >> 8 | a << 8);
            set_rd(g, r);
            set_sz(g, r);
        } else if (n == 0x0E) {  // COLOR, CMODE
            if (alt1(g)) g->por = rs(g) & 0x1F;
            else g->colr = colour_rule(g, (uint8_t)rs(g));
        } else {  // NOT
            uint16_t r = (uint16_t)~rs(g);
            set_rd(g, r);
            set_sz(g, r);
        }
        break;
    case 0x5:
        add(g, n);
        break;
    case 0x6:
        sub(g, n);
        break;
    case 0x7:
        if (n == 0) {
            merge(g);
        } else {  // AND, BIC
            uint16_t operand = alt2(g) ? (uint16_t)n : g->r[n];
            uint16_t r = alt1(g) ? (uint16_t)(rs(g) & ~operand) : (uint16_t)(rs(g) & operand);
            set_rd(g, r);
            set_sz(g, r);
        }
        break;
    case 0x8:
        mult(g, n);
        break;
    case 0x9:
        if (n == 0x0) {  // SBK
            write_word(g, g->last_ram_address, rs(g));
        } else if (n <= 0x4) {  // LINK
            // R15 is the byte after LINK, so LINK 4 at 0x8000 stores 0x8005, just past a
            // three-byte IWT R15 and the byte that runs after it.
            gsu_write_reg(g, 11, (uint16_t)(g->r[15] + n));
        } else if (n == 0x5) {  // SEX
            uint16_t r = (uint16_t)(int16_t)(int8_t)rs(g);
            set_rd(g, r);
            set_sz(g, r);
        } else if (n == 0x6 || n == 0x7) {
            shift_right(g, op);
        } else if (n <= 0xD) {
            jump(g, n);
        } else if (n == 0xE) {  // LOB
            uint16_t r = rs(g) & 0xFF;
            set_rd(g, r);
            // The sign comes from bit 7, since set_sz would test bit 15, which is zero here.
            set_flag(g, kSfrS, r & 0x80);
            set_flag(g, kSfrZ, r == 0);
        } else {
            fmult(g);
        }
        break;
    case 0xA:
        opcode_a(g, n);
        break;
    case 0xB:  // FROM, or MOVES after WITH
        if (!(g->sfr & kSfrB)) {
            g->sreg = (uint8_t)n;
            return;
        }
        {
            uint16_t r = g->r[n];
            set_rd(g, r);
            // OV takes bit 7 of the value, while S takes bit 15.
            set_flag(g, kSfrOv, r & 0x80);
            set_sz(g, r);
        }
        break;
    case 0xC:
        if (n == 0) {  // HIB
            uint16_t r = rs(g) >> 8;
            set_rd(g, r);
            set_flag(g, kSfrS, r & 0x80);
            set_flag(g, kSfrZ, r == 0);
        } else {  // OR, XOR
            uint16_t operand = alt2(g) ? (uint16_t)n : g->r[n];
            uint16_t r = alt1(g) ? (uint16_t)(rs(g) ^ operand) : (uint16_t)(rs(g) | operand);
            set_rd(g, r);
            set_sz(g, r);
        }
        break;
    case 0xD:
        if (n == 0xF) {
            opcode_df(g);
        } else {  // INC
            uint16_t r = (uint16_t)(g->r[n] + 1);
            gsu_write_reg(g, n, r);
            set_sz(g, r);
        }
        break;
    case 0xE:
        if (n == 0xF) {
            get_byte(g);
        } else {  // DEC
            uint16_t r = (uint16_t)(g->r[n] - 1);
            gsu_write_reg(g, n, r);
            set_sz(g, r);
        }
        break;
    default:
        opcode_f(g, n);
        break;
    }
    end_prefix(g);
}

// Runs the opcode in the pipeline while the byte at R15 replaces it. Without GO it only charges 6
// cycles, which lets the buffers count down.
void gsu_step(Gsu* g) {
    if (!(g->sfr & kSfrGo)) {
        gsu_tick(g, 6);
        return;
    }
    g->steps++;
    uint8_t op = g->pipeline;
    g->pipeline = gsu_cache_fill(g, g->r[15]);
    // A main CPU write to R15 also sets this mark. Left set, it would stop the increment below,
    // and the first opcode would be fetched and run twice.
    g->written[15] = 0;
    gsu_execute(g, op);
    // The read starts after the instruction, from the final R14, and restarts a countdown still in
    // progress.
    if (g->written[14]) {
        g->written[14] = 0;
        g->sfr |= kSfrRomRead;
        g->rom_timer = gsu_memory_cycles(g);
    }
    if (!g->written[15]) g->r[15]++;
    g->written[15] = 0;
}

uint32_t gsu_run(Gsu* gsu, uint32_t max_steps) {
    uint32_t steps = 0;
    // A step may cost more than the budget left: starting on 6 and filling a cache line at 6
    // cycles a byte leaves -90 or less, a debt the next grant pays first.
    while (steps < max_steps && gsu->budget >= kGsuStepGrant && (gsu->sfr & kSfrGo)) {
        gsu_step(gsu);
        steps++;
    }
    return steps;
}
