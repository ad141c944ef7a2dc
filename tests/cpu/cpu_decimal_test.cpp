// Decimal-mode ADC and SBC at both widths, valid and invalid BCD.
#include "tests/cpu/cpu_fixture.h"

namespace {

// Runs each table row as one immediate ADC or SBC and compares A, four flags and the value
// runOpcode returns. The Cpu is new for each row while the bus is shared, so each row first writes
// its own instruction at $8000. For SBC a carry_in of 0 is a borrow: $50 - $01 then gives $48.
struct DecimalRow {
    uint8_t op;         // 0x69 ADC # or 0xE9 SBC #
    bool wide;          // 16-bit accumulator
    uint16_t a, operand;
    int carry_in;
    uint16_t result;
    int carry, overflow;
};

// Overflow is judged before the top digit is corrected: $58 + $46 stands at $A4, with bit 7 set,
// and then becomes $04 with carry.
const DecimalRow kRows[] = {
    // 8-bit, valid BCD
    {0x69, false, 0x58, 0x46, 0, 0x04, 1, 1},
    {0x69, false, 0x99, 0x01, 0, 0x00, 1, 0},
    {0x69, false, 0x12, 0x34, 1, 0x47, 0, 0},
    {0x69, false, 0x79, 0x10, 0, 0x89, 0, 1},
    {0xE9, false, 0x46, 0x12, 1, 0x34, 1, 0},
    {0xE9, false, 0x12, 0x21, 1, 0x91, 0, 0},
    {0xE9, false, 0x00, 0x01, 1, 0x99, 0, 0},
    {0xE9, false, 0x50, 0x01, 0, 0x48, 1, 0},
    // 8-bit, invalid BCD digits
    {0x69, false, 0x0F, 0x01, 0, 0x16, 0, 0},
    {0x69, false, 0x9A, 0x00, 0, 0x00, 1, 0},
    {0x69, false, 0xFF, 0xFF, 0, 0x54, 1, 0},
    {0xE9, false, 0x0A, 0x00, 1, 0x0A, 1, 0},
    {0xE9, false, 0x00, 0x0F, 1, 0x9B, 0, 0},
    // 16-bit
    {0x69, true, 0x9999, 0x0001, 0, 0x0000, 1, 0},
    {0x69, true, 0x1234, 0x5678, 0, 0x6912, 0, 0},
    {0x69, true, 0x0999, 0x0001, 0, 0x1000, 0, 0},
    {0xE9, true, 0x1000, 0x0001, 1, 0x0999, 1, 0},
    {0xE9, true, 0x0000, 0x0001, 1, 0x9999, 0, 0},
    {0x69, true, 0x00FA, 0x0006, 0, 0x0166, 0, 0},
    {0xE9, true, 0x000A, 0x0000, 1, 0x000A, 1, 0},
};

TEST(CpuDecimal, AdcSbcTable) {
    CpuTestBus bus;
    for (const DecimalRow& r : kRows) {
        SCOPED_TRACE(testing::Message() << (r.op == 0x69 ? "ADC " : "SBC ") << std::hex << r.a << " "
                                        << r.operand << " C=" << r.carry_in << (r.wide ? " 16-bit" : " 8-bit"));
        Cpu cpu;
        cpu_test_attach(&cpu, &bus, CpuHookMode::kNone);
        // P=08 sets decimal mode with a 16-bit accumulator, and P=38 adds the bits for 8-bit
        // registers.
        cpu_test_set(&cpu, r.wide ? "P=08 S=01FF PC=8000" : "P=38 S=01FF PC=8000");
        cpu.flag_c = uint8_t(r.carry_in);
        // The $AB in the high byte must survive an 8-bit operation.
        cpu.A = r.wide ? r.a : uint16_t(0xAB00 | r.a);
        bus.mem[0x8000] = r.op;
        bus.mem[0x8001] = uint8_t(r.operand);
        bus.mem[0x8002] = uint8_t(r.operand >> 8);
        EXPECT_EQ(runOpcode(&cpu), r.wide ? 3u : 2u);
        EXPECT_EQ(cpu.A, r.wide ? r.result : uint16_t(0xAB00 | r.result));
        EXPECT_EQ(cpu.flag_c, r.carry);
        EXPECT_EQ(cpu.flag_v, r.overflow);
        EXPECT_EQ(cpu.flag_z, r.result == 0);
        EXPECT_EQ(cpu.flag_n, r.wide ? r.result >> 15 : r.result >> 7);
    }
}

}  // namespace
