// The HG51B core: jumps, calls and the call stack, the run across the two
// program pages, the DMA lock-up, the shifter and the ALU, and the bus
// accesses with their wait states.
#include <gtest/gtest.h>

#include "tests/coproc/cx4_chip.h"

namespace {

// Bit 9 of the opcode ($200) marks the far form, which loads PB from P; the near form keeps PB.
// The low eight bits are the new PC. Classes 2 and 10 always jump or call, while 3 and 11 need Z
// set and otherwise leave PB, PC and the stack alone.
TEST(Cx4Core, JumpsAndCallsLoadTheBankFromPOnlyWhenFar) {
    struct Case {
        const char* what;
        uint16_t opcode;
        uint8_t z;
        uint16_t pb;
        uint8_t pc;
        bool pushed;
    } cases[] = {
        {"near jump", op(2, 0x40), 0, 0x0011, 0x40, false},
        {"far jump", op(2, 0x240), 0, 0x1234, 0x40, false},
        {"far jump on Z taken", op(3, 0x240), 1, 0x1234, 0x40, false},
        {"jump on Z not taken", op(3, 0x240), 0, 0x0011, 0x21, false},
        {"near call", op(10, 0x80), 0, 0x0011, 0x80, true},
        {"far call", op(10, 0x280), 0, 0x1234, 0x80, true},
        {"call on Z not taken", op(11, 0x280), 0, 0x0011, 0x21, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chip chip;
        Cx4* x = chip.cx4;
        x->pb = 0x0011;
        x->pc = 0x21;  // already past the instruction
        x->p = 0x1234;
        x->z = c.z;
        cx4_execute(x, c.opcode);
        EXPECT_EQ(x->pb, c.pb);
        EXPECT_EQ(x->pc, c.pc);
        // A stack entry is PB << 8 | PC, here $0011 and $21 as $001121, and the newest one is at
        // index 0.
        EXPECT_EQ(x->stack[0], c.pushed ? 0x001121u : 0u) << "the call pushes the next instruction's address";
    }
}

// The stack holds eight entries, so the ninth call pushes the first one out without any error.
TEST(Cx4Core, NineNestedCallsLoseTheOldestReturn) {
    Chip chip;
    Cx4* x = chip.cx4;
    // Each near call leaves from its own PB and PC, $0001:11 up to $0009:19, so every return
    // address can be told from the others.
    for (uint32_t i = 1; i <= 9; i++) {
        x->pb = (uint16_t)i;
        x->pc = (uint8_t)(0x10 + i);
        cx4_execute(x, op(10, 0x00));
    }
    // Returns come back newest first, and the loop ends at 2 because entry 1 is the lost one.
    for (uint32_t i = 9; i >= 2; i--) {
        cx4_execute(x, op(15));
        EXPECT_EQ(x->pb, i) << "return " << 10 - i;
        EXPECT_EQ(x->pc, 0x10 + i);
    }
    // The first call's return fell off the bottom: the stack is empty now.
    x->pb = 0x55;
    // Nonzero values tell a return that loads 0 from one that does nothing.
    x->pc = 0x66;
    cx4_execute(x, op(15));
    EXPECT_EQ(x->pb, 0);
    EXPECT_EQ(x->pc, 0);
}

TEST(Cx4Core, RunningOffAPage) {
    struct Case {
        const char* what;
        bool page1_code;   // page 1 runs into a stop; else it runs off as well
        bool lock_page1;
        bool irq_mask;
        bool irq;
        uint16_t pb;       // where the chip halted
        uint8_t pc;
    } cases[] = {
        {"page 0 continues in page 1 at PB = P; stops after word 3", true, false, false, true, 5, 4},
        {"past page 1 the chip halts with its IRQ", false, false, false, true, 5, 0},
        {"past page 1, IRQ masked", false, false, true, false, 5, 0},
        {"page 1 locked: halts at the end of page 0", true, true, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chip chip;
        chip.fill(0, kNop);
        // 25 << 10 | $305 gives $6705. P names the page that the run goes on to after word 255 of
        // page 0, which is why the code for the second page is put at page 5.
        chip.put(0, 0, op(25, 0x305));  // $67: P = 5
        chip.fill(5, kNop);
        if (c.page1_code) chip.put(5, 3, kStop);
        // Bit 1 of $7F4C locks cache page 1. The chip then cannot load page 5 into it and halts
        // with PB still 0.
        chip.reg(0x7F4C, c.lock_page1 ? 2 : 0);
        chip.reg(0x7F51, c.irq_mask);
        chip.start(0, 0);
        // 20,000 master cycles are about 18,600 chip cycles, far more than two page loads of 1,024
        // and 512 instructions take.
        chip.run(20000);
        Cx4* x = chip.cx4;
        EXPECT_TRUE(x->halted);
        EXPECT_EQ(x->pb, c.pb);
        EXPECT_EQ(cx4_irq_pending(x), c.irq);
        // PC already points past the instruction being run, so a stop in word 3 leaves 4. After
        // word 255 the eight-bit PC wraps to 0.
        EXPECT_EQ(x->pc, c.pc);
        EXPECT_EQ(x->cache_page, 1);
    }
}

TEST(Cx4Core, RomToRomDmaLocksTheChipUntilStopped) {
    Chip chip;
    Cx4* x = chip.cx4;
    // The low bytes come first: source $00:8000 in $7F40-$7F42, length $0010 in $7F43-$7F44,
    // destination $00:9000 in $7F45-$7F47. Both addresses are ROM. $7F47 must be written last,
    // since that write starts the transfer with whatever the other registers hold.
    chip.reg(0x7F40, 0x00);
    chip.reg(0x7F41, 0x80);
    chip.reg(0x7F42, 0x00);
    chip.reg(0x7F43, 0x10);
    chip.reg(0x7F44, 0x00);
    chip.reg(0x7F45, 0x00);
    chip.reg(0x7F46, 0x90);
    chip.reg(0x7F47, 0x00);  // halted: the transfer starts
    // Several long runs show that the lock does not wear off with time.
    for (int i = 0; i < 3; i++) {
        chip.run(1000000);
        EXPECT_TRUE(x->lockup);
        EXPECT_EQ(chip.reg(0x7F5E) & 0xC0, 0xC0) << "the status shows the chip busy";
        EXPECT_TRUE(cx4_vectors_active(x));
        EXPECT_EQ(x->owed, 0) << "a locked chip spends its time at once";
    }
    // The write to $7F53 is what ends the lock; the chip is left halted and gives the bus back.
    chip.reg(0x7F53, 0);
    chip.run(1000000);
    EXPECT_FALSE(x->lockup);
    EXPECT_TRUE(x->halted);
    EXPECT_FALSE(cx4_vectors_active(x));
    EXPECT_EQ(chip.reg(0x7F5E), 0);
}

TEST(Cx4Core, DmaCopiesRomIntoRamAndSaveRam) {
    Chip chip;
    // ROM offset $100 is what the chip sees at $00:8100, the source address set below.
    for (int i = 0; i < 8; i++) chip.rom[0x100 + i] = (uint8_t)(0xA0 + i);
    struct Case {
        uint32_t dest;
        // Gives the place in memory where the destination address should land: $006010 is byte
        // $010 of the chip's RAM and $700020 byte $020 of the save RAM.
        const uint8_t* (*at)(Chip&);
    } cases[] = {
        {0x006010, [](Chip& c) -> const uint8_t* { return c.cx4->ram + 0x010; }},
        {0x700020, [](Chip& c) -> const uint8_t* { return c.sram.data() + 0x020; }},
    };
    for (const Case& c : cases) {
        Cx4* x = chip.cx4;
        // The fields are set directly, so this tests the transfer alone and not the registers that
        // normally start it.
        x->dma_source = 0x008100;
        x->dma_dest = c.dest;
        x->dma_length = 8;
        x->dma_active = 1;
        chip.run(1000);
        EXPECT_FALSE(x->dma_active);
        const uint8_t* got = c.at(chip);
        for (int i = 0; i < 8; i++) EXPECT_EQ(got[i], 0xA0 + i) << std::hex << c.dest << " byte " << i;
    }
}

// Values are 24 bits wide and a count above 24 acts as 0. An arithmetic shift copies the sign bit
// in: $812345 by 4 is $081234 with the top four bits set, $F81234. A rotate by 8 brings the low
// byte $56 round to the top.
TEST(Cx4Core, ShifterEdges) {
    struct Case {
        const char* what;
        uint32_t (*fn)(Cx4*, uint32_t, uint32_t);
        uint32_t a, n, result;
    } cases[] = {
        {"arithmetic by 24 of a negative value", cx4_shift_right, 0x800000, 24, 0xFFFFFF},
        {"arithmetic by 24 of a positive value", cx4_shift_right, 0x7FFFFF, 24, 0},
        {"arithmetic by 25 leaves the value", cx4_shift_right, 0x800000, 25, 0x800000},
        {"arithmetic by 4 fills ones", cx4_shift_right, 0x812345, 4, 0xF81234},
        {"rotate by 8", cx4_rotate_right, 0x123456, 8, 0x561234},
        {"rotate by 24 leaves the value", cx4_rotate_right, 0x123456, 24, 0x123456},
        {"rotate by 0 leaves the value", cx4_rotate_right, 0x123456, 0, 0x123456},
    };
    for (const Case& c : cases) {
        Chip chip;
        EXPECT_EQ(c.fn(chip.cx4, c.a, c.n), c.result) << c.what;
        // Bit 23 is the sign of a 24-bit value, so shifting it down gives the expected N.
        EXPECT_EQ(chip.cx4->n, c.result >> 23) << c.what;
        EXPECT_EQ(chip.cx4->z, c.result == 0) << c.what;
    }
}

// Bits 8 and 9 of the opcode shift A left before the operation: $100 by 1, $200 by 8, $300 by 16.
// In the class 36 case $12 becomes $120000, and taking R0's $020000 away leaves $100000. The low
// byte is an immediate or a register number, $60 being R0. After a subtraction C means that no
// borrow happened: 1 - 2 clears it and 1 - 1 sets it.
TEST(Cx4Core, AluClasses) {
    struct Case {
        const char* what;
        uint16_t opcode;
        uint32_t a, r0;
        uint32_t result;
        int n, z, c, v;  // -1: not looked at
    } cases[] = {
        {"class 45: A AND imm is 8 bits", op(45, 0xF0), 0x123456, 0, 0x50, 0, 0, -1, -1},
        {"class 45 with A << 8", op(45, 0x2F0), 0x123456, 0, 0x00, 0, 1, -1, -1},
        {"class 33: add imm with carry out", op(33, 0x01), 0xFFFFFF, 0, 0, 0, 1, 1, 0},
        {"class 33: add imm into the sign", op(33, 0x01), 0x7FFFFF, 0, 0x800000, 1, 0, 0, 1},
        {"class 32: add R0 overflowing", op(32, 0x60), 0x400000, 0x400000, 0x800000, 1, 0, 0, 1},
        {"class 37: A - imm borrows", op(37, 0x02), 0x000001, 0, 0xFFFFFF, 1, 0, 0, -1},
        {"class 37: A - imm, no borrow", op(37, 0x01), 0x000001, 0, 0, 0, 1, 1, 0},
        {"class 35: imm - A", op(35, 0x10), 0x000001, 0, 0x0F, 0, 0, 1, 0},
        {"class 36: A << 16 - R0", op(36, 0x360), 0x000012, 0x020000, 0x100000, 0, 0, 1, 0},
        {"class 41: NOT imm XOR A", op(41, 0x0F), 0x0000FF, 0, 0xFFFF0F, 1, 0, -1, -1},
        {"class 47: imm OR A << 1", op(47, 0x101), 0x000040, 0, 0x81, 0, 0, -1, -1},
        {"class 49: logical right by 25 acts as 0", op(49, 25), 0x800000, 0, 0x800000, 1, 0, -1, -1},
        {"class 49: logical right by 24", op(49, 24), 0x800000, 0, 0, 0, 1, -1, -1},
        {"class 55: left by 4", op(55, 4), 0x123456, 0, 0x234560, 0, 0, -1, -1},
        {"class 22 $5A: sign-extend 16 bits", (uint16_t)0x5A00, 0x128000, 0, 0xFF8000, 1, 0, -1, -1},
        {"class 60: exchange with R0", op(60, 0), 0x000001, 0x000002, 0x000002, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chip chip;
        Cx4* x = chip.cx4;
        x->a = c.a;
        x->r[0] = c.r0;
        // All four flags start clear, so a flag found set was set by the instruction.
        x->n = x->z = x->c = x->v = 0;
        cx4_execute(x, c.opcode);
        EXPECT_EQ(x->a, c.result);
        if (c.n >= 0) {
            EXPECT_EQ(x->n, c.n);
        }
        if (c.z >= 0) {
            EXPECT_EQ(x->z, c.z);
        }
        if (c.c >= 0) {
            EXPECT_EQ(x->c, c.c);
        }
        if (c.v >= 0) {
            EXPECT_EQ(x->v, c.v);
        }
    }
}

TEST(Cx4Core, MultiplyAndCompareKeepA) {
    Chip chip;
    Cx4* x = chip.cx4;
    x->a = 0xFFFFFE;  // -2
    x->r[3] = 0x000003;
    // $63 names R3. The product is signed: -6 in 48 bits, read back as its upper half through
    // special $01 and its lower half through $02.
    cx4_execute(x, op(38, 0x63));
    EXPECT_EQ(x->mul, 0xFFFFFFFFFFFAull) << "-2 x 3 in 48 bits";
    EXPECT_EQ(cx4_read_special(x, 0x01), 0xFFFFFFu);
    EXPECT_EQ(cx4_read_special(x, 0x02), 0xFFFFFAu);
    // $FFFFFE - $FF is $FFFEFF: no borrow sets C and bit 23 sets N. The difference itself is
    // dropped.
    cx4_execute(x, op(21, 0xFF));  // compare A - $FF
    EXPECT_EQ(x->a, 0xFFFFFEu);
    EXPECT_TRUE(x->c);
    EXPECT_TRUE(x->n);
}

TEST(Cx4Core, RamMovesMirrorTheTopKilobyte) {
    Chip chip;
    Cx4* x = chip.cx4;
    x->ramdr = 0x00AB00;
    x->a = 0xC05;  // $C00-$FFF reach $800-$BFF
    cx4_execute(x, (uint16_t)0xE900);  // RAM[A] = RAMDR byte 1
    EXPECT_EQ(x->ram[0x805], 0xAB);
    // DPR + $10 is $110. Only byte 2 of RAMDR is replaced, so the $AB in byte 1 survives.
    x->dpr = 0x100;
    x->ram[0x110] = 0x5C;
    cx4_execute(x, (uint16_t)0x6E10);  // RAMDR byte 2 = RAM[DPR + $10]
    EXPECT_EQ(x->ramdr, 0x5CAB00u);
}

TEST(Cx4Core, BusReadsWaitTheirCycles) {
    struct Case {
        const char* what;
        uint8_t special;
        uint32_t mar;
        uint8_t expected;
        uint32_t cycles;  // ROM wait 3 + 1, RAM wait 2 + 1
    } cases[] = {
        {"$2E read of ROM", 0x2E, 0x008123, 0x77, 4},
        {"$2F read of save RAM", 0x2F, 0x700042, 0x99, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chip chip;
        Cx4* x = chip.cx4;
        chip.rom[0x123] = 0x77;
        chip.sram[0x42] = 0x99;
        // Only the RAM wait is changed; the ROM case runs with the wait of 3 that the chip starts
        // with.
        x->ram_wait = 2;
        x->mar = c.mar;
        // Reading the special register only starts the access and returns 0. The byte arrives in
        // MDR once the wait is over.
        EXPECT_EQ(cx4_read_special(x, c.special), 0u);
        EXPECT_TRUE(cx4_vectors_active(x)) << "a pending access owns the bus";
        // Stopping one cycle short and then adding the last one pins the wait to the exact cycle.
        cx4_wait_step(x, c.cycles - 1);
        EXPECT_TRUE(x->bus_pending);
        cx4_wait_step(x, 1);
        EXPECT_FALSE(x->bus_pending);
        EXPECT_EQ(x->mdr, c.expected);

        // The wait instruction spends the rest at once.
        EXPECT_EQ(cx4_read_special(x, c.special), 0u);
        // MDR still holds the byte of the first access, so it is cleared to prove that the second
        // one delivers.
        x->mdr = 0;
        int64_t before = x->owed;
        cx4_execute(x, op(7));
        EXPECT_FALSE(x->bus_pending);
        EXPECT_EQ(x->mdr, c.expected);
        EXPECT_EQ(before - x->owed, (int64_t)c.cycles);
    }
}

TEST(Cx4Core, BusWriteThroughSpecial) {
    Chip chip;
    Cx4* x = chip.cx4;
    x->mdr = 0x1234;
    x->mar = 0x006100;
    // The write to $2F starts the access, and the 0 passed along is not what gets stored. The byte
    // is the low one of MDR and the address comes from MAR.
    cx4_write_special(x, 0x2F, 0);
    // The wait instruction completes the pending write, so RAM can be checked right after it.
    cx4_execute(x, op(7));
    EXPECT_EQ(x->ram[0x100], 0x34);
}

TEST(Cx4Core, ConstantsAndRegisterSpecials) {
    Chip chip;
    Cx4* x = chip.cx4;
    // These special numbers read as fixed constants.
    EXPECT_EQ(cx4_read_special(x, 0x51), 0xFFFFFFu);
    EXPECT_EQ(cx4_read_special(x, 0x56), 0x800000u);
    EXPECT_EQ(cx4_read_special(x, 0x5F), 0x00FEFFu);
    EXPECT_EQ(cx4_read_special(x, 0x50), 0u);
    // $7F and $6F both reach R15.
    cx4_write_special(x, 0x7F, 0x1ABCDEF);
    EXPECT_EQ(x->r[15], 0xABCDEFu) << "24 bits kept";
    EXPECT_EQ(cx4_read_special(x, 0x6F), 0xABCDEFu);
    // P keeps 15 bits, so the top bit of $FFFF is lost.
    cx4_write_special(x, 0x28, 0xFFFF);
    EXPECT_EQ(x->p, 0x7FFF);
}

}  // namespace
