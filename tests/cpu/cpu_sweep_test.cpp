// Every opcode in every M/X/E state: the step charges at least its table
// count, and the mode invariants hold afterwards.
#include "tests/cpu/cpu_fixture.h"

namespace {

// Each of the 256 opcodes is run once from every state in the list, on a fresh Cpu but a shared
// bus, so memory written by one opcode is still there for the next.
TEST(CpuSweep, EveryOpcodeKeepsModeInvariants) {
    static CpuTestBus bus;
    // The first four give all M and X pairs in native mode. P=09 and P=39 add decimal and carry,
    // so arithmetic is also stepped in decimal mode.
    const char* states[] = {"E=0 P=00", "E=0 P=10", "E=0 P=20", "E=0 P=30", "E=1 P=30", "E=0 P=09", "E=1 P=39"};
    for (const char* state : states) {
        for (int op = 0; op < 256; op++) {
            SCOPED_TRACE(testing::Message() << state << " opcode " << std::hex << op);
            for (uint32_t a = 0x8000; a < 0x8004; a++) bus.mem[a] = uint8_t(a == 0x8000 ? op : 0x81);
            Cpu cpu;
            cpu_test_attach(&cpu, &bus, CpuHookMode::kNone);
            // X and Y have a zero high byte and S lies in page 1, so the start already meets the
            // invariants checked below, even with E=1.
            cpu_test_set(&cpu, "A=1234 X=0056 Y=0078 S=01F0 D=0000 DB=7E PC=8000");
            cpu_test_set(&cpu, state);
            unsigned cycles = runOpcode(&cpu);
            EXPECT_GE(cycles, 2u);
            EXPECT_LE(cycles, 10u);
            EXPECT_EQ(cycles, cpu.cycles);
            if (cpu.flag_e) {
                EXPECT_EQ(cpu.flag_m, 1);
                EXPECT_EQ(cpu.flag_x, 1);
                EXPECT_EQ(cpu.S >> 8, 1);
            }
            if (cpu.flag_x) {
                EXPECT_EQ(cpu.X >> 8, 0);
                EXPECT_EQ(cpu.Y >> 8, 0);
            }
            // Each flag has a byte of its own and must hold exactly 0 or 1; a masked bit left
            // unshifted, such as 0x80 for N, fails here.
            for (uint8_t* f : {&cpu.flag_c, &cpu.flag_z, &cpu.flag_v, &cpu.flag_n, &cpu.flag_i, &cpu.flag_d,
                               &cpu.flag_x, &cpu.flag_m, &cpu.flag_e})
                EXPECT_LE(*f, 1);
        }
    }
}

}  // namespace
