// The uPD77C25 instructions one at a time on a bare record: ALU functions
// and their flags, every jump code, loads (SR among them), the DP/RP steps
// of an ALU word and the multiplier.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "tests/coproc/dsp1_program.h"

using namespace dsp1_test;

namespace {

// Owns one record for the length of a scope, so each case that declares its own starts without
// flags or registers left by the one before. The plain pointer d is there for the functions that
// take a Dsp1*.
struct Dsp1Record {
    Dsp1* d = dsp1_create();
    ~Dsp1Record() { free(d); }
    Dsp1* operator->() { return d; }
};

// All six flags go into one string, so a mismatch shows the whole set at once. It relies on each
// flag being 0 or 1, since each is added to the character '0'.
std::string flags_text(const Dsp1Flags& f) {
    return std::string("ov0=") + char('0' + f.ov0) + " ov1=" + char('0' + f.ov1) + " z=" + char('0' + f.z) +
           " c=" + char('0' + f.c) + " s0=" + char('0' + f.s0) + " s1=" + char('0' + f.s1);
}

TEST(Dsp1Alu, FunctionsResultsAndFlags) {
    struct Case {
        const char* name;
        uint32_t function;
        uint16_t q, p;
        uint8_t other_carry;
        Dsp1Flags before;
        uint16_t result;
        const char* flags;
    };
    const Dsp1Flags clear = {};
    // Three starting states are needed because S1 follows S0 only while OV1 was clear before the
    // operation. With OV1 already set, S1 keeps its old sign, as the last rows of the table show.
    const Dsp1Flags ov1_set_s1_clear = {0, 1, 0, 0, 0, 0};
    const Dsp1Flags ov1_set_s1_set = {0, 1, 0, 0, 1, 1};
    // q is the accumulator before the operation and p the operand. For sbb, 5 - 2 - 1 gives 2, the
    // 1 being the other accumulator's carry. For sar, 0x8003 becomes 0xC001 and the bit shifted
    // out goes to C. For shl2, 0x4001 moves up to 0x0004 and the two ones fill it to 0x0007; C
    // stays 0 although a set bit left the top.
    const Case cases[] = {
        {"or", 1, 0x00F0, 0x0F00, 0, clear, 0x0FF0, "ov0=0 ov1=0 z=0 c=0 s0=0 s1=0"},
        {"and to zero", 2, 0x00F0, 0x0F00, 0, clear, 0x0000, "ov0=0 ov1=0 z=1 c=0 s0=0 s1=0"},
        {"xor to negative", 3, 0xFFFF, 0x7FFF, 0, clear, 0x8000, "ov0=0 ov1=0 z=0 c=0 s0=1 s1=1"},
        {"sub borrows", 4, 0x0000, 0x0001, 0, clear, 0xFFFF, "ov0=0 ov1=0 z=0 c=1 s0=1 s1=1"},
        {"sub overflows", 4, 0x8000, 0x0001, 0, clear, 0x7FFF, "ov0=1 ov1=1 z=0 c=0 s0=0 s1=0"},
        {"add overflows", 5, 0x7FFF, 0x0001, 0, clear, 0x8000, "ov0=1 ov1=1 z=0 c=0 s0=1 s1=1"},
        {"add carries to zero", 5, 0xFFFF, 0x0001, 0, clear, 0x0000, "ov0=0 ov1=0 z=1 c=1 s0=0 s1=0"},
        {"sbb takes the other carry", 6, 0x0005, 0x0002, 1, clear, 0x0002, "ov0=0 ov1=0 z=0 c=0 s0=0 s1=0"},
        {"adc takes the other carry", 7, 0xFFFF, 0x0000, 1, clear, 0x0000, "ov0=0 ov1=0 z=1 c=1 s0=0 s1=0"},
        {"dec ignores p", 8, 0x8000, 0x1234, 0, clear, 0x7FFF, "ov0=1 ov1=1 z=0 c=0 s0=0 s1=0"},
        {"inc ignores p", 9, 0x0001, 0x1234, 0, clear, 0x0002, "ov0=0 ov1=0 z=0 c=0 s0=0 s1=0"},
        {"not", 10, 0x00FF, 0, 0, clear, 0xFF00, "ov0=0 ov1=0 z=0 c=0 s0=1 s1=1"},
        {"sar keeps the sign", 11, 0x8003, 0, 0, clear, 0xC001, "ov0=0 ov1=0 z=0 c=1 s0=1 s1=1"},
        {"shl1 takes the other carry", 12, 0x8001, 0, 1, clear, 0x0003, "ov0=0 ov1=0 z=0 c=1 s0=0 s1=0"},
        {"shl2 fills ones", 13, 0x4001, 0, 0, clear, 0x0007, "ov0=0 ov1=0 z=0 c=0 s0=0 s1=0"},
        {"shl4 fills ones", 14, 0x1234, 0, 0, clear, 0x234F, "ov0=0 ov1=0 z=0 c=0 s0=0 s1=0"},
        {"xchg", 15, 0x1234, 0, 0, clear, 0x3412, "ov0=0 ov1=0 z=0 c=0 s0=0 s1=0"},
        // A second overflow the other way cancels the first: OV1 falls back
        // when S0 and the kept S1 differ.
        {"second overflow cancels", 5, 0x7FFF, 0x0001, 0, ov1_set_s1_clear, 0x8000, "ov0=1 ov1=0 z=0 c=0 s0=1 s1=0"},
        {"second overflow the same way stays", 5, 0x7FFF, 0x0001, 0, ov1_set_s1_set, 0x8000,
         "ov0=1 ov1=1 z=0 c=0 s0=1 s1=1"},
        // Without a new overflow OV1 stays and S1 keeps its sign.
        {"ov1 sticks", 5, 0x0001, 0x0001, 0, ov1_set_s1_set, 0x0002, "ov0=0 ov1=1 z=0 c=0 s0=0 s1=1"},
        // Logic functions clear the overflow flags.
        {"or clears ov1", 1, 0x0001, 0x0000, 0, ov1_set_s1_set, 0x0001, "ov0=0 ov1=0 z=0 c=0 s0=0 s1=1"},
    };
    // Every case runs on A and on B, because the roles swap: the flags written belong to the
    // chosen accumulator, while the carry taken in comes from the other one.
    for (int use_b = 0; use_b < 2; use_b++) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (use_b ? " (B)" : " (A)"));
            Dsp1Record r;
            Dsp1Flags& own = use_b ? r->flags_b : r->flags_a;
            Dsp1Flags& other = use_b ? r->flags_a : r->flags_b;
            (use_b ? r->b : r->a) = c.q;
            own = c.before;
            other.c = c.other_carry;
            // The operand reaches the ALU by way of the bus: TR is the source of the word's move,
            // and kPIdb selects that same bus value as P.
            r->tr = c.p;
            Alu a;
            a.pselect = kPIdb, a.function = c.function, a.use_b = (uint32_t)use_b, a.source = kSrcTr;
            dsp1_op_alu(r.d, op(a));
            EXPECT_EQ(use_b ? r->b : r->a, c.result);
            EXPECT_EQ(flags_text(own), c.flags);
            EXPECT_EQ(use_b ? r->a : r->b, 0) << "the other accumulator is untouched";
        }
    }
}

TEST(Dsp1Alu, OperandSelectAndSources) {
    Dsp1Record r;
    r->dp = 0x12;
    r->data_ram[0x12] = 0x0100;
    r->k = 0x4000, r->l = 0x4000;
    // M and N can be set by hand because dsp1_op_alu does not multiply. A full dsp1_step would
    // replace them with the product of K and L, here 0x2000 and 0.
    r->m = 0x0010, r->n = 0x0020;
    r->tr = 0x0001;
    struct Case {
        uint32_t pselect;
        uint16_t expect;
    };
    // The four operands all differ, so a wrong selection cannot give the right answer.
    const Case cases[] = {{kPRam, 0x0100}, {kPIdb, 0x0001}, {kPM, 0x0010}, {kPN, 0x0020}};
    for (const Case& c : cases) {
        // With A at zero, function 1 (OR) leaves the operand itself in A.
        r->a = 0;
        Alu a;
        a.pselect = c.pselect, a.function = 1, a.source = kSrcTr;
        dsp1_op_alu(r.d, op(a));
        EXPECT_EQ(r->a, c.expect) << "pselect " << c.pselect;
    }

    // Sources moved into TR: SGN follows S1 of A; reading DR through
    // source 8 raises RQM, source 9 does not.
    r->rp = 0x3FF;
    r->data_rom[0x3FF] = 0xBEEF;
    r->dr = 0x5A5A;
    struct SourceCase {
        uint32_t source;
        std::function<void(Dsp1*)> setup;
        uint16_t expect;
        uint8_t rqm;
    };
    // The SR row combines two bits: DRC gives 0x0400 and P1 gives 0x0002, together 0x0402. SGN
    // gives 0x8000 for a clear S1 and 0x7FFF for a set one.
    const SourceCase sources[] = {
        {kSrcRom, [](Dsp1*) {}, 0xBEEF, 0},
        {kSrcMem, [](Dsp1*) {}, 0x0100, 0},
        {kSrcSgn, [](Dsp1* d) { d->flags_a.s1 = 0; }, 0x8000, 0},
        {kSrcSgn, [](Dsp1* d) { d->flags_a.s1 = 1; }, 0x7FFF, 0},
        {kSrcDr, [](Dsp1*) {}, 0x5A5A, 0},
        {kSrcDrRequest, [](Dsp1*) {}, 0x5A5A, 1},
        {kSrcSr, [](Dsp1* d) { d->drc = 1, d->p1 = 1; }, 0x0402, 0},
        {kSrcSim, [](Dsp1*) {}, 0x0000, 0},
        {kSrcDp, [](Dsp1*) {}, 0x0012, 0},
        {kSrcRp, [](Dsp1*) {}, 0x03FF, 0},
    };
    for (const SourceCase& c : sources) {
        // The record is shared by all rows, so RQM, DRC and P1 are cleared each time. RQM left set
        // by the row that raises it would also show up as 0x8000 in the SR row after it.
        r->rqm = 0;
        r->drc = 0, r->p1 = 0;
        c.setup(r.d);
        dsp1_op_alu(r.d, move(c.source, kDstTr));
        EXPECT_EQ(r->tr, c.expect) << "source " << c.source;
        EXPECT_EQ(r->rqm, c.rqm) << "source " << c.source;
    }
}

TEST(Dsp1Alu, DataPointerAndRomPointerSteps) {
    struct Case {
        uint32_t dp_change, dp_xor, rp_decrement, destination;
        uint16_t dp, rp;
        uint16_t expect_dp, expect_rp;
    };
    // The low nibble steps first, by change 1 up, 2 down or 3 to zero, and the XOR then touches
    // the high nibble only. In the row with XOR 5, 0x30 steps to 0x31, and 3 XOR 5 is 6, which
    // gives 0x61.
    const Case cases[] = {
        {0, 0, 0, kDstNone, 0x35, 0x100, 0x35, 0x100},
        {1, 0, 0, kDstNone, 0x3F, 0x100, 0x30, 0x100},  // the low nibble wraps, the high one stays
        {2, 0, 0, kDstNone, 0x30, 0x100, 0x3F, 0x100},
        {3, 0, 0, kDstNone, 0x3A, 0x100, 0x30, 0x100},
        {1, 0x5, 0, kDstNone, 0x30, 0x100, 0x61, 0x100},  // then the high nibble XORed
        {0, 0, 1, kDstNone, 0x00, 0x000, 0x00, 0x3FF},   // RP wraps within 10 bits
        {1, 0xF, 0, kDstDp, 0x30, 0x100, 0x77, 0x100},   // a move into DP takes no step
        {0, 0, 1, kDstRp, 0x00, 0x000, 0x00, 0x077},     // a move into RP takes no decrement
    };
    for (const Case& c : cases) {
        Dsp1Record r;
        r->dp = c.dp, r->rp = c.rp;
        // This is the value moved in the last two rows. A step taken after the move would show: DP
        // 0x77 would become 0x88 and RP 0x077 would become 0x076.
        r->tr = 0x0077;
        Alu a;
        a.dp_change = c.dp_change, a.dp_xor = c.dp_xor, a.rp_decrement = c.rp_decrement;
        a.source = kSrcTr, a.destination = c.destination;
        dsp1_op_alu(r.d, op(a));
        EXPECT_EQ(r->dp, c.expect_dp) << "change " << c.dp_change << " xor " << c.dp_xor;
        EXPECT_EQ(r->rp, c.expect_rp) << "rp decrement " << c.rp_decrement;
    }
}

TEST(Dsp1Load, Destinations) {
    struct Case {
        uint8_t destination;
        uint16_t value;
        std::function<uint32_t(Dsp1*)> read;
        uint32_t expect;
    };
    // Registers narrower than the word keep its low bits: 8 for DP, so 0x1234 leaves 0x34, and 10
    // for RP, so 0xFFFF leaves 0x3FF. The DR row packs RQM below the data, so 0xCAFE01 means the
    // load also raised the request.
    const Case cases[] = {
        {kDstA, 0x1234, [](Dsp1* d) { return d->a; }, 0x1234},
        {kDstB, 0x1234, [](Dsp1* d) { return d->b; }, 0x1234},
        {kDstTr, 0x1234, [](Dsp1* d) { return d->tr; }, 0x1234},
        {kDstDp, 0x1234, [](Dsp1* d) { return d->dp; }, 0x34},
        {kDstRp, 0xFFFF, [](Dsp1* d) { return d->rp; }, 0x3FF},
        {kDstDr, 0xCAFE, [](Dsp1* d) { return (uint32_t)d->dr << 8 | d->rqm; }, 0xCAFE01},
        {kDstSol, 0x0123, [](Dsp1* d) { return d->so; }, 0x0123},
        {kDstSom, 0x0124, [](Dsp1* d) { return d->so; }, 0x0124},
        {kDstK, 0x7777, [](Dsp1* d) { return d->k; }, 0x7777},
        {kDstKlr, 0x7777, [](Dsp1* d) { return (uint32_t)d->k << 16 | d->l; }, 0x7777ABCD},
        {kDstKlm, 0x7777, [](Dsp1* d) { return (uint32_t)d->k << 16 | d->l; }, 0x55557777},
        {kDstL, 0x6666, [](Dsp1* d) { return d->l; }, 0x6666},
        {kDstTrb, 0x1111, [](Dsp1* d) { return d->trb; }, 0x1111},
        {kDstMem, 0x9999, [](Dsp1* d) { return d->data_ram[0x05]; }, 0x9999},
    };
    for (const Case& c : cases) {
        Dsp1Record r;
        r->rp = 0x10;
        // The KLR row loads K with the value and L from the data ROM at RP, so this word must turn
        // up in L.
        r->data_rom[0x10] = 0xABCD;
        r->dp = 0x05;
        // The KLM row loads L with the value and K from data RAM at DP with bit 6 set: DP 0x05
        // reads 0x45.
        r->data_ram[0x45] = 0x5555;
        // The load runs as a real program word at address 0 through dsp1_step, so its encoding,
        // its decoding and the step of PC to 1 are checked as well.
        r->program_rom[0] = ld(c.value, c.destination);
        dsp1_step(r.d);
        EXPECT_EQ(c.read(r.d), c.expect) << "destination " << (int)c.destination;
        EXPECT_EQ(r->pc, 1);
    }
}

TEST(Dsp1Load, StatusRegisterTakesMask6F83) {
    struct Case {
        uint16_t value;
        uint8_t rqm, drs, drc;
        uint16_t expect;
    };
    // A load reaches only the bits in 0x6F83. With RQM and DRS both set, loading 0 still reads
    // 0x8000 + 0x1000 = 0x9000. DRC is the bit 0x0400: in the fourth row the load clears it, and
    // that switch is what drops DRS.
    const Case cases[] = {
        {0xFFFF, 0, 0, 0, 0x6F83},  // RQM, DRS and the unused bits are not loaded
        {0xFFFF, 1, 0, 0, 0xEF83},  // RQM stays as it was
        {0x0000, 1, 1, 0, 0x9000},  // a pending second byte stays pending in 16-bit mode
        {0x0000, 0, 1, 1, 0x0000},  // DRS left over from 8-bit mode is dropped
        {0x1000, 0, 0, 0, 0x0000},
        {0x0400, 0, 0, 0, 0x0400},
        {0x0003, 0, 0, 0, 0x0003},
    };
    for (const Case& c : cases) {
        Dsp1Record r;
        r->rqm = c.rqm, r->drs = c.drs, r->drc = c.drc;
        dsp1_op_load(r.d, c.value, kDstSr);
        EXPECT_EQ(dsp1_status_register(r.d), c.expect) << std::hex << "value " << c.value;
    }
}

TEST(Dsp1Multiplier, ProductAfterEveryInstruction) {
    struct Case {
        uint16_t k, l, m, n;
    };
    // The signed product is doubled, then split into M above and N below. 2 * 3 is 6, doubled
    // 0x000C, all of it in N. 0x4000 * 0x4000 is 0x10000000, doubled 0x20000000, so M is 0x2000.
    // 0x8000 squared is the edge case: 0x40000000 doubled is 0x80000000, so M turns negative.
    const Case cases[] = {
        {0x4000, 0x4000, 0x2000, 0x0000}, {0x7FFF, 0x7FFF, 0x7FFE, 0x0002}, {0x8000, 0x8000, 0x8000, 0x0000},
        {0xFFFF, 0x0001, 0xFFFF, 0xFFFE}, {0x0002, 0x0003, 0x0000, 0x000C}, {0x8000, 0x7FFF, 0x8001, 0x0000},
    };
    for (const Case& c : cases) {
        Dsp1Record r;
        // No instruction asks for the multiplication. The first step still sees the old L, and
        // only after the second do M and N hold the product of both values.
        r->program_rom[0] = ld(c.k, kDstK);
        r->program_rom[1] = ld(c.l, kDstL);
        dsp1_step(r.d);
        dsp1_step(r.d);
        EXPECT_EQ(r->m, c.m) << std::hex << c.k << " * " << c.l;
        EXPECT_EQ(r->n, c.n) << std::hex << c.k << " * " << c.l;
        EXPECT_EQ(r->instructions, 2u);
    }
}

// The flag each conditional code tests, A's and B's.
uint8_t* flag_of(Dsp1* d, int which, bool b) {
    Dsp1Flags& f = b ? d->flags_b : d->flags_a;
    // The order of this list is part of the test: it matches the order of the jump codes, so an
    // index into it also gives the code's offset.
    uint8_t* const flags[6] = {&f.c, &f.z, &f.ov0, &f.ov1, &f.s0, &f.s1};
    return flags[which];
}

// PC starts at 0x100, away from the target, so a jump not taken cannot look like a taken one.
// Setting it on each call also lets one record serve several jumps.
bool jumps(Dsp1* d, uint32_t code) {
    d->pc = 0x100;
    dsp1_op_jump(d, jp(code, 0x345));
    return d->pc == 0x345;
}

TEST(Dsp1Jump, EveryConditionCode) {
    // $080-$0AE: C, Z, OV0, OV1, S0, S1 of A then B; even codes in pairs,
    // the first jumping on a clear flag, the second on a set one.
    for (int which = 0; which < 6; which++) {
        for (int b = 0; b < 2; b++) {
            // Each flag takes 8 codes, 4 for A and 4 for B. OV1 of B has which 3 and b 1: 0x080 +
            // 24 + 4 = 0x09C jumps on clear, and 0x09E jumps on set.
            uint32_t clear_code = 0x080 + which * 8 + b * 4;
            for (int value = 0; value < 2; value++) {
                Dsp1Record r;
                *flag_of(r.d, which, b) = (uint8_t)value;
                EXPECT_EQ(jumps(r.d, clear_code), value == 0) << std::hex << clear_code;
                EXPECT_EQ(jumps(r.d, clear_code + 2), value == 1) << std::hex << clear_code + 2;
                // The other accumulator's flag is not looked at.
                *flag_of(r.d, which, !b) = (uint8_t)!value;
                EXPECT_EQ(jumps(r.d, clear_code), value == 0) << std::hex << clear_code;
            }
        }
    }
    struct Case {
        uint32_t code;
        std::function<void(Dsp1*)> setup;
        bool taken;
    };
    auto none = [](Dsp1*) {};
    // Codes 0x0B0 to 0x0B3 look at the low nibble of DP only: zero, not zero, 0xF, not 0xF. The
    // rows with DP 0xF0 or 0x1F hold this apart from a test of the whole register. From 0x0B4 on,
    // the codes pair up again, clear first and then set, for SIACK, SOACK and RQM.
    const Case cases[] = {
        {0x0B0, [](Dsp1* d) { d->dp = 0x30; }, true},  {0x0B0, [](Dsp1* d) { d->dp = 0x31; }, false},
        {0x0B1, [](Dsp1* d) { d->dp = 0x31; }, true},  {0x0B1, [](Dsp1* d) { d->dp = 0xF0; }, false},
        {0x0B2, [](Dsp1* d) { d->dp = 0x0F; }, true},  {0x0B2, [](Dsp1* d) { d->dp = 0xF0; }, false},
        {0x0B3, [](Dsp1* d) { d->dp = 0xF0; }, true},  {0x0B3, [](Dsp1* d) { d->dp = 0x1F; }, false},
        {0x0B4, none, true},                           {0x0B4, [](Dsp1* d) { d->siack = 1; }, false},
        {0x0B6, none, false},                          {0x0B6, [](Dsp1* d) { d->siack = 1; }, true},
        {0x0B8, none, true},                           {0x0B8, [](Dsp1* d) { d->soack = 1; }, false},
        {0x0BA, none, false},                          {0x0BA, [](Dsp1* d) { d->soack = 1; }, true},
        {0x0BC, none, true},                           {0x0BC, [](Dsp1* d) { d->rqm = 1; }, false},
        {0x0BE, none, false},                          {0x0BE, [](Dsp1* d) { d->rqm = 1; }, true},
        {0x100, none, true},                           {0x101, none, true},
        {0x140, none, true},                           {0x141, none, true},
        // Codes the table lacks never jump.
        {0x001, none, false},                          {0x081, none, false},
        {0x0B5, [](Dsp1* d) { d->siack = 1; }, false}, {0x0C0, none, false},
        {0x102, none, false},                          {0x1FF, none, false},
    };
    for (const Case& c : cases) {
        Dsp1Record r;
        c.setup(r.d);
        EXPECT_EQ(jumps(r.d, c.code), c.taken) << std::hex << "code " << c.code;
    }
}

TEST(Dsp1Jump, SerialOutTargetCallAndReturn) {
    Dsp1Record r;
    // The word's own target, 0x345, must be ignored here, and the bits of SO above the 11-bit
    // address are dropped: 0xF123 leaves 0x123.
    r->so = 0xF123;
    r->pc = 0x010;
    dsp1_op_jump(r.d, jp(0x000, 0x345));
    EXPECT_EQ(r->pc, 0x123) << "code $000 jumps to SO, 11 bits";

    // A call at 5 to 0x200, whose RT word returns to 6; the stack wraps
    // after 16 entries.
    Dsp1Record c;
    // Starting at the last entry tests the wrap both ways: the call stores 6 in entry 15 and moves
    // SP on to 0, and the return steps back from 0 to 15 to fetch it.
    c->sp = 15;
    c->program_rom[5] = jp(kJumpCall, 0x200);
    // A return is an ALU word that also returns, so an idle ALU word is enough to build it.
    Alu nop;
    c->program_rom[0x200] = rt(nop);
    c->pc = 5;
    dsp1_step(c.d);
    EXPECT_EQ(c->pc, 0x200);
    EXPECT_EQ(c->sp, 0);
    EXPECT_EQ(c->stack[15], 6);
    dsp1_step(c.d);
    EXPECT_EQ(c->pc, 6);
    EXPECT_EQ(c->sp, 15);

    // The program counter wraps at 2,048 words.
    Dsp1Record w;
    // This is the last program word; stepping over it must give 0, not 0x800, which lies outside
    // the program ROM.
    w->pc = 0x7FF;
    dsp1_step(w.d);
    EXPECT_EQ(w->pc, 0);
}

}  // namespace
