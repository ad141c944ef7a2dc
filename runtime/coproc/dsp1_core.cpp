// The uPD77C25 instruction set: ALU (OP and RT), jump (JP) and load (LD).
#include "runtime/coproc/dsp1_record.h"

#include "runtime/coproc/dsp1.h"

namespace {

// Executes one 24-bit instruction per dsp1_step call, chosen by its top two bits. An ALU
// instruction takes a word from source_value, runs alu and stores the word with dsp1_op_load; the
// return form then also pops the stack. Jumps go through dsp1_op_jump, and loads pass their
// immediate straight to dsp1_op_load. After each instruction the step recomputes the product of k
// and l, so an instruction sees the product of the factors left by the one before it.
inline uint16_t bit15(uint16_t v) { return (uint16_t)((v >> 15) & 1); }

// Not a pure read: source 8 raises rqm as it hands over dr, while source 9 gives the same dr and
// leaves rqm alone.
uint16_t source_value(Dsp1* d, int source) {
    switch (source) {
    case 0: return d->trb;
    case 1: return d->a;
    case 2: return d->b;
    case 3: return d->tr;
    case 4: return d->dp;
    case 5: return d->rp;
    case 6: return d->data_rom[d->rp & 0x3FF];
    // After a first overflow s1 holds the wrapped sign, so this is the saturated value: 0x7FFF + 1
    // wraps to 0x8000, s1 becomes 1 and the source reads 0x7FFF.
    case 7: return d->flags_a.s1 ? 0x7FFF : 0x8000;
    case 8: d->rqm = 1; return d->dr;
    case 9: return d->dr;
    case 10: return dsp1_status_register(d);
    case 11:
    case 12: return d->si;
    case 13: return d->k;
    case 14: return d->l;
    default: return d->data_ram[d->dp];
    }
}

void alu(Dsp1* d, uint32_t op, uint16_t idb) {
    int f = (op >> 16) & 15;
    if (f == 0) return;
    uint16_t p;
    switch ((op >> 20) & 3) {
    case 0: p = d->data_ram[d->dp]; break;
    case 1: p = idb; break;
    case 2: p = d->m; break;
    default: p = d->n; break;
    }
    bool use_b = (op >> 15) & 1;
    uint16_t& acc = use_b ? d->b : d->a;
    Dsp1Flags& fl = use_b ? d->flags_b : d->flags_a;
    // The carry comes from the other accumulator's flags, so a two-word add or subtract keeps its
    // low word in one accumulator and its high word in the other.
    uint16_t c = use_b ? d->flags_a.c : d->flags_b.c;
    uint16_t q = acc;
    if (f == 8 || f == 9) p = 1;
    uint16_t r;
    switch (f) {
    case 1: r = q | p; break;
    case 2: r = q & p; break;
    case 3: r = q ^ p; break;
    case 4: r = (uint16_t)(q - p); break;
    case 5: r = (uint16_t)(q + p); break;
    case 6: r = (uint16_t)(q - p - c); break;
    case 7: r = (uint16_t)(q + p + c); break;
    case 8: r = (uint16_t)(q - 1); break;
    case 9: r = (uint16_t)(q + 1); break;
    case 10: r = (uint16_t)~q; break;
    case 11: r = (uint16_t)((q >> 1) | (q & 0x8000)); break;
    case 12: r = (uint16_t)((q << 1) | c); break;
    case 13: r = (uint16_t)((q << 2) | 3); break;
    case 14: r = (uint16_t)((q << 4) | 15); break;
    default: r = (uint16_t)((q >> 8) | (q << 8)); break;
    }
    fl.s0 = (uint8_t)bit15(r);
    fl.z = r == 0;
    // This must come before ov1 changes below: the instruction that first overflows still records
    // its wrapped sign, and later ones leave s1 alone while ov1 is set.
    if (!fl.ov1) fl.s1 = fl.s0;
    if (f >= 4 && f <= 9) {
        uint16_t ov = (f & 1) ? ((q ^ r) & (p ^ r)) : ((q ^ r) & (q ^ p));
        uint8_t ov0 = (uint8_t)bit15(ov);
        // Carry for the odd functions, which add, and borrow for the even ones, which subtract:
        // 0xFFFF + 1 gives 1, and so does 0 - 1.
        fl.c = (uint8_t)(bit15(q) ^ bit15(r) ^ bit15(p) ^ ov0);
        // Two overflows the same way cancel: the sign flags tell.
        if (ov0 && fl.ov1) fl.ov1 = fl.s0 == fl.s1;
        else fl.ov1 = ov0 | fl.ov1;
        // With ov1 already set, a new overflow keeps it only if s0 equals s1: 0x7FFF + 1 sets s1
        // and ov1, then 0x8000 - 1 gives s0 = 0 and ov1 clears.
        fl.ov0 = ov0;
    } else if (f == 11) {
        fl.c = q & 1;
        fl.ov0 = fl.ov1 = 0;
    } else if (f == 12) {
        fl.c = (uint8_t)bit15(q);
        fl.ov0 = fl.ov1 = 0;
    } else {
        fl.c = fl.ov0 = fl.ov1 = 0;
    }
    acc = r;
}

bool jump_taken(const Dsp1* d, uint32_t code) {
    const Dsp1Flags& fa = d->flags_a;
    const Dsp1Flags& fb = d->flags_b;
    switch (code) {
    case 0x080: return !fa.c;
    case 0x082: return fa.c;
    case 0x084: return !fb.c;
    case 0x086: return fb.c;
    case 0x088: return !fa.z;
    case 0x08A: return fa.z;
    case 0x08C: return !fb.z;
    case 0x08E: return fb.z;
    case 0x090: return !fa.ov0;
    case 0x092: return fa.ov0;
    case 0x094: return !fb.ov0;
    case 0x096: return fb.ov0;
    case 0x098: return !fa.ov1;
    case 0x09A: return fa.ov1;
    case 0x09C: return !fb.ov1;
    case 0x09E: return fb.ov1;
    case 0x0A0: return !fa.s0;
    case 0x0A2: return fa.s0;
    case 0x0A4: return !fb.s0;
    case 0x0A6: return fb.s0;
    case 0x0A8: return !fa.s1;
    case 0x0AA: return fa.s1;
    case 0x0AC: return !fb.s1;
    case 0x0AE: return fb.s1;
    case 0x0B0: return (d->dp & 0x0F) == 0;
    case 0x0B1: return (d->dp & 0x0F) != 0;
    case 0x0B2: return (d->dp & 0x0F) == 0x0F;
    case 0x0B3: return (d->dp & 0x0F) != 0x0F;
    case 0x0B4: return !d->siack;
    case 0x0B6: return d->siack;
    case 0x0B8: return !d->soack;
    case 0x0BA: return d->soack;
    case 0x0BC: return !d->rqm;
    case 0x0BE: return d->rqm;
    case 0x100:
    case 0x101:
    case 0x140:
    case 0x141: return true;
    default: return false;
    }
}

}  // namespace

void dsp1_op_load(Dsp1* d, uint16_t value, uint8_t destination) {
    switch (destination & 15) {
    case 0: break;
    case 1: d->a = value; break;
    case 2: d->b = value; break;
    case 3: d->tr = value; break;
    case 4: d->dp = value & 0xFF; break;
    case 5: d->rp = value & 0x3FF; break;
    case 6:
        d->dr = value;
        d->rqm = 1;
        break;
    case 7: {
        uint8_t old_drc = d->drc;
        d->p0 = value & 1;
        d->p1 = (value >> 1) & 1;
        d->ei = (value >> 7) & 1;
        d->sic = (value >> 8) & 1;
        d->soc = (value >> 9) & 1;
        d->drc = (value >> 10) & 1;
        d->dma = (value >> 11) & 1;
        d->usf0 = (value >> 13) & 1;
        d->usf1 = (value >> 14) & 1;
        // A half-done 16-bit transfer survives the write that turns drc on, but the next SR write
        // drops it, so a return to 16 bits starts at the low byte.
        d->drs = d->drs && !old_drc;
        break;
    }
    case 8:
    case 9: d->so = value; break;
    case 10: d->k = value; break;
    case 11:
        d->k = value;
        d->l = d->data_rom[d->rp & 0x3FF];
        break;
    case 12:
        d->l = value;
        d->k = d->data_ram[d->dp | 0x40];
        break;
    case 13: d->l = value; break;
    case 14: d->trb = value; break;
    default: d->data_ram[d->dp] = value; break;
    }
}

void dsp1_op_alu(Dsp1* d, uint32_t op) {
    uint8_t destination = op & 15;
    // The word is read before alu runs and stored after it, so a destination naming the same
    // accumulator replaces the ALU result but not its flags.
    uint16_t idb = source_value(d, (op >> 4) & 15);
    alu(d, op, idb);
    dsp1_op_load(d, idb, destination);
    if (destination != 4) {
        uint16_t low = d->dp & 0x0F;
        switch ((op >> 13) & 3) {
        case 1: low = (low + 1) & 0x0F; break;
        case 2: low = (low - 1) & 0x0F; break;
        case 3: low = 0; break;
        default: break;
        }
        // The low nibble steps without carrying into the high one, which is changed by XOR: 0x3F
        // with an increment and a high field of 1 becomes 0x30, then 0x20.
        d->dp = (uint16_t)(((d->dp & 0xF0) | low) ^ (((op >> 9) & 15) << 4));
    }
    if (destination != 5 && ((op >> 8) & 1)) d->rp = (d->rp - 1) & 0x3FF;
}

void dsp1_op_jump(Dsp1* d, uint32_t op) {
    uint32_t code = (op >> 13) & 0x1FF;
    uint16_t target = (op >> 2) & 0x7FF;
    if (code == 0x000) {
        d->pc = d->so & 0x7FF;
        return;
    }
    if (!jump_taken(d, code)) return;
    if (code == 0x140 || code == 0x141) {
        // dsp1_step has already advanced pc, so this is the return address. The 16 entries wrap,
        // and a seventeenth nested call overwrites the oldest.
        d->stack[d->sp] = d->pc;
        d->sp = (d->sp + 1) & 15;
    }
    d->pc = target;
}

void dsp1_step(Dsp1* d) {
    uint32_t op = d->program_rom[d->pc];
    d->pc = (d->pc + 1) & 0x7FF;
    uint8_t rqm_before = d->rqm;
    switch (op >> 22) {
    case 0:
        dsp1_op_alu(d, op);
        break;
    case 1:
        dsp1_op_alu(d, op);
        d->sp = (d->sp - 1) & 15;
        d->pc = d->stack[d->sp] & 0x7FF;
        break;
    case 2:
        dsp1_op_jump(d, op);
        break;
    default:
        dsp1_op_load(d, (uint16_t)(op >> 6), op & 15);
        break;
    }
    int32_t product = (int32_t)(int16_t)d->k * (int32_t)(int16_t)d->l;
    // m and n are the high and low words of the doubled product: 0x4000 times 0x4000 is
    // 0x10000000, giving m = 0x2000 and n = 0.
    d->m = (uint16_t)(product >> 15);
    d->n = (uint16_t)((uint32_t)product << 1);
    d->instructions++;
    if (!rqm_before && d->rqm) dsp1_timing_trace_request(d);
}
