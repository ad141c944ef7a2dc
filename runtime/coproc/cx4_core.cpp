// The HG51B instruction set: program counter, call stack, special
// registers and the 64 instruction classes.
#include "runtime/coproc/cx4_record.h"

namespace {

// Executes one 16-bit opcode at a time, dispatched on its top six bits. The run loop has already
// advanced PC and spent one cycle when cx4_execute is entered, so jumps simply overwrite PC and
// calls push the address of the following instruction. Operands come from the low byte or through
// cx4_read_special, and some of those reads start a bus access. Such an access completes later
// inside cx4_wait_step, which leaves a read's result in MDR. The arithmetic helpers set the flags
// that conditional jumps, calls and skips test.
constexpr uint32_t kConstants[15] = {0xFFFFFF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0x800000, 0x7FFFFF, 0x008000,
                                     0x007FFF, 0xFF7FFF, 0xFFFF7F, 0x010000, 0xFEFFFF, 0x000100, 0x00FEFF};

// Expects a value below 2^24; $FFFFFF becomes $FFFFFFFF, which is -1 once cast to int32_t.
inline uint32_t sign_extend24(uint32_t v) { return (v & 0x800000) ? (v | 0xFF000000u) : v; }

// N is bit 23, and Z tests the whole word, so the result must already be masked to 24 bits.
inline void set_nz(Cx4* cx4, uint32_t result) {
    cx4->n = (result >> 23) & 1;
    cx4->z = result == 0;
}

// A' of the ALU classes: A shifted left by 0, 1, 8 or 16 (bits 8-9).
inline uint32_t shifted_a(const Cx4* cx4, uint16_t o) {
    static constexpr uint8_t kShift[4] = {0, 1, 8, 16};
    // With A = $123456 and a shift of 8 this gives $345600; the bits pushed out are lost and do
    // not reach the carry.
    return (cx4->a << kShift[(o >> 8) & 3]) & kCx4Mask24;
}

// RAM index of the RAMDR moves: 12 bits, $C00-$FFF mirror $800-$BFF.
inline uint32_t ram_index(uint32_t address) {
    uint32_t i = address & 0xFFF;
    return i >= kCx4RamSize ? i - 1024 : i;
}

// Starts an access without performing it. MAR is copied here, so the program may change MAR while
// the access is pending; starting a second one replaces the first. A wait of 3 completes it after
// 4 cycles.
void start_bus_access(Cx4* cx4, bool read, uint8_t wait) {
    cx4->bus_pending = 1;
    cx4->bus_read = read;
    cx4->bus_write = !read;
    cx4->bus_remaining = (uint8_t)(wait + 1);
    cx4->bus_address = cx4->mar;
}

// Inputs are below 2^24, so the 32-bit sum keeps the carry in bit 24. V is set when both inputs
// share a sign and the result does not: $7FFFFF + 1 gives $800000 with N and V set and C clear.
uint32_t add(Cx4* cx4, uint32_t x, uint32_t y) {
    uint32_t sum = x + y;
    uint32_t r = sum & kCx4Mask24;
    set_nz(cx4, r);
    cx4->c = sum > kCx4Mask24;
    cx4->v = ((~(x ^ y) & (x ^ r)) >> 23) & 1;
    return r;
}

// Bit 9 marks a far jump, which also takes the page from P. The two extra cycles are charged when
// the jump is taken.
void jump(Cx4* cx4, uint16_t o, bool condition) {
    if (!condition) return;
    cx4->pc = (uint8_t)o;
    if (o & 0x200) cx4->pb = cx4->p & 0x7FFF;
    cx4_wait_step(cx4, 2);
}

// Conditional jumps (classes 3-6) and calls (classes 11-14) share this order Z, C, N, V. The skip
// class uses a different order and decodes its own.
bool flag_of(const Cx4* cx4, int cls_offset) {
    switch (cls_offset) {
    case 0: return cx4->z;
    case 1: return cx4->c;
    case 2: return cx4->n;
    default: return cx4->v;
    }
}

void set_ramdr_byte(Cx4* cx4, uint32_t byte, uint8_t value) {
    // The two-bit byte selector can be 3, which names no byte of a 24-bit register and leaves
    // RAMDR unchanged.
    if (byte > 2) return;
    uint32_t shift = byte * 8;
    cx4->ramdr = (cx4->ramdr & ~(0xFFu << shift) & kCx4Mask24) | (uint32_t)value << shift;
}

// Counts 25-31 act as no shift, while 24 is passed on: it empties A in logical shifts, fills it
// with the sign in the arithmetic shift and leaves it unchanged in a rotate.
uint32_t shift_count(uint32_t n) { return n >= 25 ? 0 : n; }

}  // namespace

void cx4_halt_with_irq(Cx4* cx4) {
    cx4->halted = 1;
    if (!cx4->irq_mask) {
        cx4->irq_flag = 1;
        cx4->irq_line = 1;
    }
}

// Steps PC and handles running off the end of a 256-word page. From cache page 0 execution
// continues at the start of the page named by P, provided page 1 is unlocked; otherwise the chip
// halts. A program must therefore set P before it crosses over.
void cx4_advance_pc(Cx4* cx4) {
    cx4->pc = (uint8_t)(cx4->pc + 1);
    if (cx4->pc != 0) return;
    if (cx4->cache_page == 0 && !cx4->cache_lock[1]) {
        cx4->cache_page = 1;
        cx4->pb = cx4->p & 0x7FFF;
        if (cx4_cache_load(cx4)) return;
    }
    cx4->cache_page = 1;
    cx4_halt_with_irq(cx4);
}

uint32_t cx4_read_special(Cx4* cx4, uint8_t index) {
    index &= 0x7F;
    // Indices $60-$6F and $70-$7F reach the same sixteen registers.
    if (index >= 0x60) return cx4->r[index & 15];
    // Index $51 yields $FFFFFF and $5F, the last entry, $00FEFF.
    if (index >= 0x51) return kConstants[index - 0x51];
    switch (index) {
    case 0x01: return (uint32_t)(cx4->mul >> 24) & kCx4Mask24;
    case 0x02: return (uint32_t)cx4->mul & kCx4Mask24;
    case 0x03: return cx4->mdr;
    case 0x08: return cx4->romdr;
    case 0x0C: return cx4->ramdr;
    case 0x13: return cx4->mar;
    case 0x1C: return cx4->dpr;
    case 0x20: return cx4->pc;
    case 0x28: return cx4->p;
    // Reading $2E or $2F has a side effect and returns 0; the data arrives in MDR when the wait
    // has run out. ALU instructions that name these indices trigger it too.
    case 0x2E: start_bus_access(cx4, true, cx4->rom_wait); return 0;
    case 0x2F: start_bus_access(cx4, true, cx4->ram_wait); return 0;
    default: return 0;
    }
}

void cx4_write_special(Cx4* cx4, uint8_t index, uint32_t value) {
    index &= 0x7F;
    value &= kCx4Mask24;
    if (index >= 0x60) {
        cx4->r[index & 15] = value;
        return;
    }
    switch (index) {
    // The 48-bit product is written in halves, and each write keeps the other half.
    case 0x01: cx4->mul = (cx4->mul & 0xFFFFFFull) | (uint64_t)value << 24; break;
    case 0x02: cx4->mul = (cx4->mul & 0xFFFFFF000000ull) | value; break;
    case 0x03: cx4->mdr = value; break;
    case 0x08: cx4->romdr = value; break;
    case 0x0C: cx4->ramdr = value; break;
    case 0x13: cx4->mar = value; break;
    case 0x1C: cx4->dpr = value; break;
    // Moves PC within the current page; unlike a jump it leaves PB alone and charges no extra
    // cycles.
    case 0x20: cx4->pc = (uint8_t)value; break;
    case 0x28: cx4->p = value & 0x7FFF; break;
    // The value passed in is ignored: the byte stored is the low byte of MDR at completion.
    case 0x2E: start_bus_access(cx4, false, cx4->rom_wait); break;
    case 0x2F: start_bus_access(cx4, false, cx4->ram_wait); break;
    default: break;
    }
}

void cx4_push_call(Cx4* cx4, uint8_t target, bool far, bool condition) {
    if (!condition) return;
    // Copies from the deep end so that no entry is overwritten before it moves. A ninth nested
    // call drops the oldest return address.
    for (uint32_t i = kCx4StackDepth - 1; i > 0; i--) cx4->stack[i] = cx4->stack[i - 1];
    // PB 2 and PC $11 are saved as $000211; pop_return splits them the same way.
    cx4->stack[0] = ((uint32_t)cx4->pb << 8 | cx4->pc) & 0x7FFFFF;
    cx4->pc = target;
    if (far) cx4->pb = cx4->p & 0x7FFF;
    cx4_wait_step(cx4, 2);
}

static void pop_return(Cx4* cx4) {
    uint32_t entry = cx4->stack[0];
    for (uint32_t i = 0; i + 1 < kCx4StackDepth; i++) cx4->stack[i] = cx4->stack[i + 1];
    // Zero fills the freed slot, so a return without a matching call goes to page 0, PC 0.
    cx4->stack[kCx4StackDepth - 1] = 0;
    cx4->pb = (uint16_t)((entry >> 8) & 0x7FFF);
    cx4->pc = (uint8_t)entry;
    cx4_wait_step(cx4, 2);
}

// Arithmetic shift: the vacated top bits copy the sign. $800000 by 4 is $080000 with $F00000
// filled in, giving $F80000. Counts above 24 return the input unchanged.
uint32_t cx4_shift_right(Cx4* cx4, uint32_t a, uint32_t n) {
    bool negative = (a & 0x800000) != 0;
    uint32_t r;
    if (n == 24) r = negative ? kCx4Mask24 : 0;
    else if (n > 24) r = a;
    else r = (a >> n) | (negative ? (~(kCx4Mask24 >> n) & kCx4Mask24) : 0);
    set_nz(cx4, r);
    return r;
}

uint32_t cx4_rotate_right(Cx4* cx4, uint32_t a, uint32_t n) {
    // Counts above 24 must not reach the expression, since 24 - n would wrap to an invalid shift.
    // Rotating $000001 by 4 gives $100000.
    uint32_t r = (n == 0 || n >= 24) ? a : ((a >> n) | (a << (24 - n))) & kCx4Mask24;
    set_nz(cx4, r);
    return r;
}

uint32_t cx4_subtract(Cx4* cx4, uint32_t x, uint32_t y) {
    uint32_t r = (x - y) & kCx4Mask24;
    set_nz(cx4, r);
    // Carry means no borrow: 5 - 3 sets it, while 3 - 5 gives $FFFFFE and clears it.
    cx4->c = x >= y;
    cx4->v = ((~(x ^ y) & (x ^ r)) >> 23) & 1;
    return r;
}

void cx4_execute(Cx4* cx4, uint16_t o) {
    const uint32_t cls = o >> 10;
    const uint8_t imm = (uint8_t)o;
    const uint8_t s = o & 0x7F;
    // The class plus bits 8-9, used where those two bits select a form: class 24 covers $60-$63.
    const uint8_t hi = (uint8_t)(o >> 8);
    switch (cls) {
    case 2: jump(cx4, o, true); break;
    case 3: case 4: case 5: case 6: jump(cx4, o, flag_of(cx4, (int)cls - 3)); break;
    case 7:
        // Spends exactly the cycles left, so the access completes here and a read's MDR is valid
        // for the next instruction.
        if (cx4->bus_pending) cx4_wait_step(cx4, cx4->bus_remaining);
        break;
    case 9: {
        bool flag;
        switch ((o >> 8) & 3) {
        case 0: flag = cx4->v; break;
        case 1: flag = cx4->c; break;
        case 2: flag = cx4->z; break;
        default: flag = cx4->n; break;
        }
        // Bit 0 of the opcode is the flag value that skips the next instruction. Skipping goes
        // through cx4_advance_pc, so it may cross into the next page or halt.
        if (flag == (bool)(imm & 1)) {
            cx4_advance_pc(cx4);
            cx4_wait_step(cx4, 1);
        }
        break;
    }
    case 10: cx4_push_call(cx4, imm, o & 0x200, true); break;
    case 11: case 12: case 13: case 14: cx4_push_call(cx4, imm, o & 0x200, flag_of(cx4, (int)cls - 11)); break;
    case 15: pop_return(cx4); break;
    case 16: cx4->mar = (cx4->mar + 1) & kCx4Mask24; break;
    // Classes 18-21 are compares: they discard the difference and keep the flags. Classes 34-37
    // take the same operands in the same order and store it in A.
    case 18: cx4_subtract(cx4, cx4_read_special(cx4, s), shifted_a(cx4, o)); break;
    case 19: cx4_subtract(cx4, imm, shifted_a(cx4, o)); break;
    case 20: cx4_subtract(cx4, shifted_a(cx4, o), cx4_read_special(cx4, s)); break;
    case 21: cx4_subtract(cx4, shifted_a(cx4, o), imm); break;
    case 22:
        // Sign-extends the low 8 or 16 bits of A; the other two forms leave A and the flags alone.
        if (hi == 0x59) cx4->a = (uint32_t)(int32_t)(int8_t)cx4->a & kCx4Mask24;
        else if (hi == 0x5A) cx4->a = (uint32_t)(int32_t)(int16_t)cx4->a & kCx4Mask24;
        else break;
        set_nz(cx4, cx4->a);
        break;
    case 24:
        if (hi == 0x60) cx4->a = cx4_read_special(cx4, s);
        else if (hi == 0x61) cx4->mdr = cx4_read_special(cx4, s);
        else if (hi == 0x62) cx4->mar = cx4_read_special(cx4, s);
        else cx4->p = cx4->r[o & 15] & 0x7FFF;
        break;
    case 25:
        if (hi == 0x64) cx4->a = imm;
        else if (hi == 0x65) cx4->mdr = imm;
        else if (hi == 0x66) cx4->mar = imm;
        else cx4->p = imm;
        break;
    case 26: set_ramdr_byte(cx4, hi - 0x68u, cx4->ram[ram_index(cx4->a)]); break;
    case 27: set_ramdr_byte(cx4, hi - 0x6Cu, cx4->ram[ram_index(cx4->dpr + imm)]); break;
    case 28: cx4_rdrom(cx4, cx4->a); break;
    case 29: cx4_rdrom(cx4, o & 0x3FF); break;
    case 31:
        // The two forms load P in halves, low 8 bits and high 7, so a page number is built without
        // going through A.
        if (hi == 0x7C) cx4->p = (cx4->p & 0x7F00) | imm;
        else if (hi == 0x7D) cx4->p = (uint16_t)((cx4->p & 0xFF) | s << 8);
        break;
    case 32: cx4->a = add(cx4, shifted_a(cx4, o), cx4_read_special(cx4, s)); break;
    case 33: {
        uint32_t x = shifted_a(cx4, o);
        cx4->a = add(cx4, x, imm);
        cx4->v = ((cx4->a >> 23) & 1) && !((x >> 23) & 1);
        break;
    }
    case 34: cx4->a = cx4_subtract(cx4, cx4_read_special(cx4, s), shifted_a(cx4, o)); break;
    case 35: cx4->a = cx4_subtract(cx4, imm, shifted_a(cx4, o)); break;
    case 36: cx4->a = cx4_subtract(cx4, shifted_a(cx4, o), cx4_read_special(cx4, s)); break;
    case 37: cx4->a = cx4_subtract(cx4, shifted_a(cx4, o), imm); break;
    case 38: {
        // Both factors are signed, and the product is kept as 48-bit two's complement: $FFFFFF
        // times 2 is stored as $FFFFFFFFFFFE.
        int64_t product = (int64_t)(int32_t)sign_extend24(cx4->a) * (int32_t)sign_extend24(cx4_read_special(cx4, s));
        cx4->mul = (uint64_t)product & 0xFFFFFFFFFFFFull;
        break;
    }
    case 39: {
        // The immediate is unsigned here, 0 to 255, while A stays signed.
        int64_t product = (int64_t)(int32_t)sign_extend24(cx4->a) * imm;
        cx4->mul = (uint64_t)product & 0xFFFFFFFFFFFFull;
        break;
    }
    case 40: cx4->a = (~cx4_read_special(cx4, s) ^ shifted_a(cx4, o)) & kCx4Mask24; set_nz(cx4, cx4->a); break;
    case 41: cx4->a = (~(uint32_t)imm ^ shifted_a(cx4, o)) & kCx4Mask24; set_nz(cx4, cx4->a); break;
    case 42: cx4->a = cx4_read_special(cx4, s) ^ shifted_a(cx4, o); set_nz(cx4, cx4->a); break;
    case 43: cx4->a = imm ^ shifted_a(cx4, o); set_nz(cx4, cx4->a); break;
    case 44: cx4->a = cx4_read_special(cx4, s) & shifted_a(cx4, o); set_nz(cx4, cx4->a); break;
    case 45:
        cx4->a = shifted_a(cx4, o) & imm;
        cx4->n = 0;
        cx4->z = cx4->a == 0;
        break;
    case 46: cx4->a = cx4_read_special(cx4, s) | shifted_a(cx4, o); set_nz(cx4, cx4->a); break;
    case 47: cx4->a = imm | shifted_a(cx4, o); set_nz(cx4, cx4->a); break;
    case 48: case 49: {
        // Even shift classes take the count from a register, odd ones from the opcode; five bits
        // are used either way.
        uint32_t n = shift_count(cls == 48 ? cx4_read_special(cx4, s) & 31 : o & 31u);
        cx4->a = n >= 24 ? 0 : cx4->a >> n;
        set_nz(cx4, cx4->a);
        break;
    }
    case 50: case 51:
        cx4->a = cx4_shift_right(cx4, cx4->a, shift_count(cls == 50 ? cx4_read_special(cx4, s) & 31 : o & 31u));
        break;
    case 52: case 53:
        cx4->a = cx4_rotate_right(cx4, cx4->a, shift_count(cls == 52 ? cx4_read_special(cx4, s) & 31 : o & 31u));
        break;
    case 54: case 55: {
        uint32_t n = shift_count(cls == 54 ? cx4_read_special(cx4, s) & 31 : o & 31u);
        cx4->a = n >= 24 ? 0 : (cx4->a << n) & kCx4Mask24;
        set_nz(cx4, cx4->a);
        break;
    }
    case 56:
        if (hi == 0xE0) cx4_write_special(cx4, s, cx4->a);
        else if (hi == 0xE1) cx4_write_special(cx4, s, cx4->mdr);
        break;
    case 58:
        // Selector 0, 1 or 2 stores that byte of RAMDR; $EB stores nothing.
        if (hi <= 0xEA) cx4->ram[ram_index(cx4->a)] = (uint8_t)(cx4->ramdr >> ((hi & 3) * 8));
        break;
    case 59:
        if (hi <= 0xEE) cx4->ram[ram_index(cx4->dpr + imm)] = (uint8_t)(cx4->ramdr >> ((hi & 3) * 8));
        break;
    case 60: {
        uint32_t t = cx4->a;
        cx4->a = cx4->r[o & 15];
        cx4->r[o & 15] = t;
        break;
    }
    // Clears these four registers only; MAR, MDR, the product and the flags survive.
    case 62: cx4->a = cx4->p = cx4->ramdr = cx4->dpr = 0; break;
    case 63: cx4_halt_with_irq(cx4); break;
    default: break;  // 0, 1, 8, 17, 23, 30, 57, 61: no operation
    }
}
