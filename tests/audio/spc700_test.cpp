// The SPC700 core: cycle counts, the rules this core fixes (DIV, ADDW/SUBW
// half-carry, decimal adjust), addressing wrap-arounds, dummy reads,
// halting and the save chunk.
#include <gtest/gtest.h>

#include "runtime/audio/spc700.h"
#include "tests/support/apu_fixture.h"

namespace {

struct CycleCase {
    const char* name;
    std::vector<uint8_t> program;
    uint8_t psw;      // flags before the instruction
    uint8_t cycles;
};

class SpcCycles : public testing::TestWithParam<CycleCase> {};

TEST_P(SpcCycles, InstructionTakesTableCyclesPlusTwoForTakenBranch) {
    const CycleCase& c = GetParam();
    Apu* apu = apu_fixture_unit();
    apu_fixture_load(apu, 0x0200, c.program);
    spc_unpack_psw(apu->spc, c.psw);
    EXPECT_EQ(apu_fixture_step(apu), c.cycles) << c.name;
    EXPECT_EQ(apu->spc->cycles, c.cycles) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpcCycles,
    testing::Values(
        CycleCase{"BNE not taken", {0xD0, 0x10}, 0x02, 2},
        CycleCase{"BNE taken", {0xD0, 0x10}, 0x00, 4},
        CycleCase{"BRA", {0x2F, 0x10}, 0x00, 4},
        CycleCase{"BBS not taken", {0x03, 0x40, 0x10}, 0x00, 5},
        CycleCase{"CBNE not taken", {0x2E, 0x40, 0x10}, 0x00, 5},
        CycleCase{"DBNZ Y taken", {0xFE, 0x10}, 0x00, 6},
        CycleCase{"EI", {0xA0}, 0x00, 2},
        CycleCase{"DI", {0xC0}, 0x00, 2},
        CycleCase{"DIV", {0x9E}, 0x00, 12},
        CycleCase{"MUL", {0xCF}, 0x00, 9},
        CycleCase{"CALL", {0x3F, 0x00, 0x03}, 0x00, 8},
        CycleCase{"SLEEP", {0xEF}, 0x00, 3},
        CycleCase{"STOP", {0xFF}, 0x00, 3}),
    [](const testing::TestParamInfo<CycleCase>& info) {
        std::string n = info.param.name;
        for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

struct DivCase {
    uint8_t y, a, x;
    uint8_t out_a, out_y, v, n, z, h;
};

TEST(SpcArithmetic, DivFollowsThisCoresResultRule) {
    const DivCase cases[] = {
        // X = 0: A = $FF, Y takes the old A, V and N set, Z clear.
        {0x12, 0x34, 0x00, 0xFF, 0x34, 1, 1, 0, 1},
        // $1234 / $10: A is the low byte of $123, Y the remainder, V set.
        {0x12, 0x34, 0x10, 0x23, 0x04, 1, 0, 0, 1},
        // An exact quotient that fits.
        {0x00, 0x64, 0x0A, 0x0A, 0x00, 0, 0, 0, 0},
        // A zero quotient sets Z; H compares the nibbles of Y and X.
        {0x00, 0x05, 0x07, 0x00, 0x05, 0, 0, 1, 0},
    };
    for (const DivCase& c : cases) {
        Apu* apu = apu_fixture_unit();
        apu_fixture_load(apu, 0x0200, {0x9E});
        Spc* s = apu->spc;
        s->Y = c.y;
        s->A = c.a;
        s->X = c.x;
        apu_fixture_step(apu);
        SCOPED_TRACE(testing::Message() << "YA=" << std::hex << (c.y << 8 | c.a) << " X=" << int(c.x));
        EXPECT_EQ(s->A, c.out_a);
        EXPECT_EQ(s->Y, c.out_y);
        EXPECT_EQ(s->V, c.v);
        EXPECT_EQ(s->N, c.n);
        EXPECT_EQ(s->Z, c.z);
        EXPECT_EQ(s->H, c.h);
    }
}

TEST(SpcArithmetic, AddwAndSubwHalfCarryComesFromBit12) {
    struct Case {
        uint8_t op;
        uint16_t ya, word, result;
        uint8_t h, c, v;
    };
    const Case cases[] = {
        {0x7A, 0x0800, 0x0800, 0x1000, 1, 0, 0},
        {0x7A, 0x07FF, 0x0800, 0x0FFF, 0, 0, 0},
        {0x7A, 0x7FFF, 0x0001, 0x8000, 1, 0, 1},
        {0x7A, 0xFFFF, 0x0001, 0x0000, 1, 1, 0},
        {0x9A, 0x1000, 0x0001, 0x0FFF, 0, 1, 0},   // borrow out of bit 12
        {0x9A, 0x1800, 0x0800, 0x1000, 1, 1, 0},
        {0x9A, 0x0000, 0x0001, 0xFFFF, 0, 0, 0},
        {0x9A, 0x8000, 0x0001, 0x7FFF, 0, 1, 1},
    };
    for (const Case& c : cases) {
        Apu* apu = apu_fixture_unit();
        apu_fixture_load(apu, 0x0200, {c.op, 0x40});
        apu->aram[0x40] = static_cast<uint8_t>(c.word);
        apu->aram[0x41] = static_cast<uint8_t>(c.word >> 8);
        Spc* s = apu->spc;
        s->Y = static_cast<uint8_t>(c.ya >> 8);
        s->A = static_cast<uint8_t>(c.ya);
        apu_fixture_step(apu);
        SCOPED_TRACE(testing::Message() << std::hex << "op " << int(c.op) << " " << c.ya << "," << c.word);
        EXPECT_EQ(s->Y << 8 | s->A, c.result);
        EXPECT_EQ(s->H, c.h);
        EXPECT_EQ(s->C, c.c);
        EXPECT_EQ(s->V, c.v);
        EXPECT_EQ(s->Z, c.result == 0);
        EXPECT_EQ(s->N, c.result >> 15);
    }
}

TEST(SpcArithmetic, DecimalAdjustAndMultiply) {
    struct Case {
        uint8_t op, a, c, h;
        uint8_t out_a, out_c;
    };
    const Case cases[] = {
        {0xDF, 0x9A, 0, 0, 0x00, 1},   // DAA: $9A + $60 = $FA, low nibble > 9: + 6
        {0xDF, 0x15, 0, 1, 0x1B, 0},   // DAA with H only
        {0xDF, 0x42, 1, 0, 0xA2, 1},   // DAA with C
        {0xBE, 0x9A, 1, 1, 0x34, 0},   // DAS: above $99
        {0xBE, 0x15, 1, 0, 0x0F, 1},   // DAS with H clear
        {0xBE, 0x20, 0, 1, 0xC0, 0},   // DAS with C clear
    };
    for (const Case& c : cases) {
        Apu* apu = apu_fixture_unit();
        apu_fixture_load(apu, 0x0200, {c.op});
        Spc* s = apu->spc;
        s->A = c.a;
        s->C = c.c;
        s->H = c.h;
        apu_fixture_step(apu);
        SCOPED_TRACE(testing::Message() << std::hex << "op " << int(c.op) << " A=" << int(c.a));
        EXPECT_EQ(s->A, c.out_a);
        EXPECT_EQ(s->C, c.out_c);
        EXPECT_EQ(s->H, c.h);
        EXPECT_EQ(s->Z, c.out_a == 0);
    }
    Apu* apu = apu_fixture_unit();
    apu_fixture_load(apu, 0x0200, {0xCF});
    apu->spc->Y = 0x80;
    apu->spc->A = 0x03;
    apu_fixture_step(apu);
    EXPECT_EQ(apu->spc->Y, 0x01);
    EXPECT_EQ(apu->spc->A, 0x80);
    EXPECT_EQ(apu->spc->N, 0);   // from Y, not from YA
    EXPECT_EQ(apu->spc->Z, 0);
}

TEST(SpcAddressing, DirectPageSumsAndPointersWrapWithinThePage) {
    Apu* apu = apu_fixture_unit();
    // SETP; MOV A,$F0+X with X = $20 reads $0110, not $0210.
    apu_fixture_load(apu, 0x0300, {0x40, 0xF4, 0xF0});
    apu->spc->X = 0x20;
    apu->aram[0x0110] = 0x77;
    apu->aram[0x0210] = 0x11;
    apu_fixture_step(apu);
    apu_fixture_step(apu);
    EXPECT_EQ(apu->spc->A, 0x77);

    // MOV A,[$FF+X] in page 1 with X = 0: the pointer's bytes come from
    // $01FF and $0100.
    apu_fixture_load(apu, 0x0300, {0xE7, 0xFF});
    apu->spc->P = 1;
    apu->aram[0x01FF] = 0x34;
    apu->aram[0x0100] = 0x12;
    apu->aram[0x0200] = 0x56;
    apu->aram[0x1234] = 0xA5;
    apu_fixture_step(apu);
    EXPECT_EQ(apu->spc->A, 0xA5);

    // MOV A,!$FFF0+Y wraps at 16 bits.
    apu_fixture_load(apu, 0x0300, {0xF6, 0xF0, 0xFF});
    apu->spc->Y = 0x20;
    apu->aram[0x0010] = 0x5C;
    apu_fixture_step(apu);
    EXPECT_EQ(apu->spc->A, 0x5C);

    // MOV1 C,$1FFF.7 takes a 13-bit address and a 3-bit bit number.
    apu_fixture_load(apu, 0x0300, {0xAA, 0xFF, 0xFF});
    apu->aram[0x1FFF] = 0x80;
    apu_fixture_step(apu);
    EXPECT_EQ(apu->spc->C, 1);
}

TEST(SpcStack, PushesHighByteFirstAndPacksFlagsInOrder) {
    Apu* apu = apu_fixture_unit();
    // CALL $0400 from $0200; then PUSH PSW.
    apu_fixture_load(apu, 0x0200, {0x3F, 0x00, 0x04});
    apu->aram[0x0400] = 0x0D;
    Spc* s = apu->spc;
    s->SP = 0xEF;
    apu_fixture_step(apu);
    EXPECT_EQ(s->PC, 0x0400);
    EXPECT_EQ(apu->aram[0x01EF], 0x02);   // return address high, then low
    EXPECT_EQ(apu->aram[0x01EE], 0x03);
    spc_unpack_psw(s, 0xA5);
    EXPECT_EQ(s->N, 1);
    EXPECT_EQ(s->P, 1);
    EXPECT_EQ(s->I, 1);
    EXPECT_EQ(s->C, 1);
    EXPECT_EQ(s->V + s->B + s->H + s->Z, 0);
    apu_fixture_step(apu);
    EXPECT_EQ(apu->aram[0x01ED], 0xA5);
    EXPECT_EQ(s->SP, 0xEC);

    // TCALL 3 reads its vector at $FFD8; BRK at $FFDE sets B and clears I.
    apu_fixture_load(apu, 0x0200, {0x31});
    apu->aram[0xFFD8] = 0x00;
    apu->aram[0xFFD9] = 0x05;
    apu_fixture_step(apu);
    EXPECT_EQ(apu->spc->PC, 0x0500);
    apu_fixture_load(apu, 0x0200, {0x0F});
    apu->aram[0xFFDE] = 0x00;
    apu->aram[0xFFDF] = 0x06;
    apu->spc->I = 1;
    apu_fixture_step(apu);
    EXPECT_EQ(apu->spc->PC, 0x0600);
    EXPECT_EQ(apu->spc->B, 1);
    EXPECT_EQ(apu->spc->I, 0);
}

TEST(SpcMemory, StoresReadTheirDestinationFirst) {
    struct Case {
        const char* name;
        std::vector<uint8_t> program;
        bool reads;
    };
    const Case cases[] = {
        {"MOV $FD,A", {0xC4, 0xFD}, true},
        {"MOV !$00FD,X", {0xC9, 0xFD, 0x00}, true},
        {"MOV $FD,#imm", {0x8F, 0x55, 0xFD}, true},
        {"MOVW $FD,YA", {0xDA, 0xFD}, true},
        {"MOV (X)+,A", {0xAF}, false},
        {"MOV $FD,$10", {0xFA, 0x10, 0xFD}, false},
    };
    for (const Case& c : cases) {
        Apu* apu = apu_fixture_unit();
        apu_fixture_load(apu, 0x0200, c.program);
        apu->spc->X = 0xFD;
        apu->spc->A = 0x99;
        apu->aram[0x10] = 0x66;
        apu->timer[0].counter = 5;
        apu_fixture_step(apu);
        EXPECT_EQ(apu->timer[0].counter, c.reads ? 0 : 5) << c.name;
        // The write itself lands in audio RAM only.
        EXPECT_NE(apu->aram[0x00FD], 0) << c.name;
    }
}

TEST(SpcHalt, SleepAndStopHaltUntilResetAndSurviveAState) {
    for (uint8_t op : {uint8_t{0xEF}, uint8_t{0xFF}}) {
        Apu* apu = apu_fixture_unit();
        apu_fixture_load(apu, 0x0200, {op, 0xE8, 0x42});
        apu_fixture_step(apu);
        EXPECT_EQ(apu->spc->halted, 1);
        EXPECT_EQ(apu->spc->PC, 0x0201);
        // Halted steps fetch nothing: moving the PC onto an I/O read that
        // clears a counter shows whether the bus was touched.
        apu->spc->PC = 0x00FD;
        apu->timer[0].counter = 3;
        for (int i = 0; i < 10; i++) EXPECT_EQ(apu_fixture_step(apu), 1);
        EXPECT_EQ(apu->spc->cycles, 0);
        EXPECT_EQ(apu->timer[0].counter, 3);

        ApuFixtureStream out;
        apu_fixture_stream_init(&out, true);
        spc_serialize(apu->spc, &out.stream);
        ASSERT_EQ(out.bytes.size(), kSpcStateSize);
        EXPECT_EQ(out.bytes[14], 1);

        Apu* other = apu_fixture_unit(1);
        ApuFixtureStream in;
        apu_fixture_stream_init(&in, false);
        in.bytes = out.bytes;
        spc_serialize(other->spc, &in.stream);
        EXPECT_EQ(other->spc->halted, 1);
        EXPECT_EQ(other->spc->PC, 0x00FD);

        apu_reset(apu);
        EXPECT_EQ(apu->spc->halted, 0);
    }
}

TEST(SpcState, ChunkLayoutIsFifteenBytes) {
    Apu* apu = apu_fixture_unit();
    Spc* s = apu->spc;
    s->A = 1; s->X = 2; s->Y = 3; s->SP = 4; s->PC = 0x1234;
    spc_unpack_psw(s, 0xFF);
    ApuFixtureStream out;
    apu_fixture_stream_init(&out, true);
    spc_serialize(s, &out.stream);
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 0x34, 0x12, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    EXPECT_EQ(out.bytes, expected);
}

}  // namespace
