// Creation, reset, the save block, the process-wide counters, the BRK
// diagnostic, the PEA switch and multi-step sequences.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/common/state_stream.h"
#include "tests/cpu/cpu_fixture.h"

namespace {

// A memory stream local to these tests; fails when the buffer runs out.
void memory_transfer(StateStream* s, void* ptr, uint64_t length) {
    // The error sticks: once one transfer has failed, later ones move no bytes.
    if (s->error) return;
    // The check covers the whole length before any copy, so a transfer that does not fit leaves
    // both the data and the position as they were.
    if (s->pos + length > s->capacity) {
        s->error = true;
        return;
    }
    if (s->writing)
        memcpy(s->buffer + s->pos, ptr, length);
    else
        memcpy(ptr, s->buffer + s->pos, length);
    s->pos += length;
}

StateStream memory_stream(uint8_t* buffer, uint64_t capacity, bool writing) {
    StateStream s{};
    s.transfer = memory_transfer;
    s.writing = writing;
    s.buffer = buffer;
    s.capacity = capacity;
    return s;
}

class CpuLifecycle : public testing::Test {
protected:
    CpuTestBus bus;
    Cpu cpu;
    // Some tests call this again between rows. It resets the core, but memory and log keep what
    // earlier rows left there.
    void SetUp() override {
        cpu_test_attach(&cpu, &bus, CpuHookMode::kNone);
        cpu_test_set(&cpu, "S=01FF PC=8000 P=30 E=0");
    }
    void load(const char* memory) { cpu_test_poke(&bus, memory); }
};

TEST_F(CpuLifecycle, CreateClearsEverythingAndResetReadsTheVector) {
    Cpu* c = cpu_create(&bus, cpu.read8, cpu.write8);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->context, &bus);
    EXPECT_EQ(c->read16, nullptr);
    EXPECT_EQ(c->write16, nullptr);
    // cpu_create turns the diagnostic on, unlike cpu_test_attach, whose zeroed core has it off.
    EXPECT_EQ(c->brk_diag, 1);
    EXPECT_EQ(c->pea_clears_y, 0);
    EXPECT_EQ(cpu_test_diff(c, "A=0 X=0 Y=0 S=0 PC=0 P=00 E=0 NMI=0 IRQ=0"), "");

    load("00FFFC:3412");
    c->A = 0x1111;
    // Everything reset has to clear is made nonzero first, otherwise the comparison below could
    // pass without reset doing anything.
    c->nmi = c->irq = c->waiting = c->stopped = 1;
    c->flag_d = 1;
    cpu_set_brk_diag(c, false);
    bus.log.clear();
    cpu_reset(c);
    EXPECT_EQ(cpu_test_diff(c, "A=0 X=0 Y=0 D=0 DB=0 PB=0 S=0100 PC=1234 P=34 E=1 NMI=0 IRQ=0 WAI=0 STP=0"), "");
    EXPECT_EQ(bus.log, "r00FFFC r00FFFD");
    EXPECT_EQ(c->brk_diag, 0);  // reset keeps the switch
    free(c);
    cpu_set_brk_diag(nullptr, true);  // ignored
}

TEST_F(CpuLifecycle, SerializeRoundTripRestoresEveryField) {
    Cpu a = cpu;
    cpu_test_set(&a, "A=1234 X=5678 Y=9ABC S=01DE PC=F00D D=2100 DB=7E PB=C0 P=A5 E=1 NMI=1 IRQ=0 WAI=1 STP=0");
    // The source has 0 here and the target below gets 1, so a 0 after loading can only have come
    // from the block.
    a.brk_diag = 0;
    uint8_t buffer[64];
    // The filler makes a byte that was never written differ from a stored zero.
    memset(buffer, 0xEE, sizeof buffer);
    StateStream out = memory_stream(buffer, sizeof buffer, true);
    cpu_serialize(&a, &out);
    ASSERT_FALSE(out.error);
    ASSERT_EQ(out.pos, kCpuSerializedSize);
    // The block opens with six words, low byte first, in the order A, X, Y, S, PC, D. PB (C0)
    // comes before DB (7E), and fourteen single-byte flags and switches follow, which makes 28
    // bytes.
    const uint8_t expected[28] = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xDE, 0x01, 0x0D, 0xF0, 0x00, 0x21, 0xC0, 0x7E,
                                  1,    0,    0,    1,    1,    0,    0,    1,    1,    0,    1,    1,    0,    0};
    EXPECT_EQ(memcmp(buffer, expected, 28), 0);

    Cpu b = cpu;
    b.brk_diag = 1;
    // The capacity is exactly the block size, so a load that asked for one byte more would set the
    // error.
    StateStream in = memory_stream(buffer, kCpuSerializedSize, false);
    cpu_serialize(&b, &in);
    ASSERT_FALSE(in.error);
    EXPECT_EQ(cpu_test_diff(&b, "A=1234 X=5678 Y=9ABC S=01DE PC=F00D D=2100 DB=7E PB=C0 P=A5 E=1 NMI=1 IRQ=0 WAI=1 "
                                "STP=0"),
              "");
    EXPECT_EQ(b.brk_diag, 0);
    EXPECT_EQ(b.read8, cpu.read8);  // callbacks and context are not part of the block
    EXPECT_EQ(b.context, cpu.context);
}

// Ten zero bytes would be enough to overwrite A if fields went straight into the core one by one.
// A must still be 4242 after the failed load, so a load has to succeed as a whole before it
// changes anything.
TEST_F(CpuLifecycle, ShortStateLoadLeavesTheCoreUnchanged) {
    uint8_t buffer[10] = {0};
    Cpu b = cpu;
    b.A = 0x4242;
    StateStream in = memory_stream(buffer, sizeof buffer, false);
    cpu_serialize(&b, &in);
    EXPECT_TRUE(in.error);
    EXPECT_EQ(b.A, 0x4242);
    EXPECT_EQ(cpu_test_diff(&b, "S=01FF PC=8000 P=30 E=0"), "");
}

TEST_F(CpuLifecycle, EachCoreCountsOnlyItsOwnSteps) {
    load("008000:A9011A");
    CpuTestBus other_bus;
    Cpu other;
    cpu_test_attach(&other, &other_bus, CpuHookMode::kNone);
    cpu_test_set(&other, "S=01FF PC=8000 P=30 E=0");
    cpu_test_poke(&other_bus, "008000:EA");
    // The counters belong to the core, so steps on one may not show on the other, in either
    // direction.
    const CpuCounters other_before = other.counters;
    const uint64_t before = cpu.counters.instructions;
    runOpcode(&cpu);
    runOpcode(&cpu);
    EXPECT_EQ(cpu.counters.instructions - before, 2u);
    EXPECT_EQ(other.counters.instructions, other_before.instructions);
    EXPECT_EQ(other.counters.cycles, other_before.cycles);
    runOpcode(&other);
    EXPECT_EQ(other.counters.instructions - other_before.instructions, 1u);
    EXPECT_EQ(cpu.counters.instructions - before, 2u);
}

TEST_F(CpuLifecycle, CountersCountInstructionsNotInterruptsOrIdling) {
    load("008000:A9011A 00FFEA:0090");
    // A reference, so the checks below read the live counters and not a copy.
    const CpuCounters& counted = cpu.counters;
    uint64_t insns = counted.instructions, cycles = counted.cycles;
    EXPECT_EQ(runOpcode(&cpu), 2u);
    EXPECT_EQ(counted.last_opcode_address, 0x008000u);
    EXPECT_EQ(runOpcode(&cpu), 2u);
    EXPECT_EQ(counted.last_opcode_address, 0x008002u);
    EXPECT_EQ(counted.instructions - insns, 2u);
    EXPECT_EQ(counted.cycles - cycles, 4u);
    // Taking the NMI returns 8 cycles and each idle step returns 1, yet the totals must stay at 2
    // instructions and 4 cycles. Code that needs elapsed time has to add up the return values.
    cpu.nmi = 1;
    EXPECT_EQ(runOpcode(&cpu), 8u);
    cpu.waiting = 1;
    EXPECT_EQ(runOpcode(&cpu), 1u);
    cpu.stopped = 1;
    EXPECT_EQ(runOpcode(&cpu), 1u);
    EXPECT_EQ(counted.instructions - insns, 2u);
    EXPECT_EQ(counted.cycles - cycles, 4u);
}

TEST_F(CpuLifecycle, BrkDiagnosticPrintsAtMostEightLines) {
    // Every other BRK in these tests runs with the diagnostic off; the count
    // is the process's, so it starts from none here and is put back after.
    const int reports_before = g_cpu_brk_reports;
    g_cpu_brk_reports = 0;
    // The BRK vector points back at 8000, so the core lands on the same BRK again.
    load("008000:00EE 00FFE6:0080");
    cpu.PB = 0;
    testing::internal::CaptureStderr();
    // One BRK with the switch off comes first: it must print nothing and must not use up one of
    // the eight lines.
    cpu_set_brk_diag(&cpu, false);
    runOpcode(&cpu);
    cpu_set_brk_diag(&cpu, true);
    for (int i = 0; i < 10; i++) {
        cpu.PC = 0x8000;
        // Each BRK pushes four bytes in native mode, and the message prints S, so S is put back to
        // keep the lines identical.
        cpu.S = 0x01FF;
        runOpcode(&cpu);
    }
    std::string err = testing::internal::GetCapturedStderr();
    std::string line =
        "[brk] architectural BRK at $00:8000 (m=1 x=1 e=0 sp=$01FF) -- vectoring; a guest that reaches BRK is off "
        "the rails\n";
    std::string eight;
    for (int i = 0; i < 8; i++) eight += line;
    EXPECT_EQ(err, eight);
    EXPECT_EQ(cpu.PC, 0x8000);  // still vectors after the reports stop
    g_cpu_brk_reports = reports_before;
}

TEST_F(CpuLifecycle, PeaClearsYOnlyForC2AEWithTheSwitchOn) {
    struct Row {
        bool on;
        const char* code;
        uint16_t y;
    };
    // The first row meets both conditions and Y becomes 0. The second changes the operand to C2AF,
    // the third turns the switch off, and both must keep 1234. P=20 makes the index registers 16
    // bits wide, so Y can hold that value.
    const Row rows[] = {{true, "008000:F4AEC2", 0x0000},
                        {true, "008000:F4AFC2", 0x1234},
                        {false, "008000:F4AEC2", 0x1234}};
    for (const Row& r : rows) {
        SetUp();
        load(r.code);
        cpu_test_set(&cpu, "P=20 Y=1234");
        cpu_set_pea_quirk(&cpu, r.on);
        EXPECT_EQ(runOpcode(&cpu), 5u);
        EXPECT_EQ(cpu.Y, r.y) << r.code << " switch " << r.on;
        // Character 10 of the code text is the second digit of the operand's low byte, E or F, and
        // selects the pushed word to expect. The rows alternate between the two words, so bytes
        // left by the row before cannot satisfy the check.
        EXPECT_EQ(cpu_test_memory_diff(&bus, r.code[10] == 'E' ? "0001FE:AEC2" : "0001FE:AFC2"), "");
    }
}

// A holds the count less one, so 0002 moves three bytes. PC stays on the instruction until A
// passes 0000 to FFFF, and only then moves on to 8003. DB ends as the destination bank, 7E.
TEST_F(CpuLifecycle, MvnWithATwoMovesThreeBytesInThreeSteps) {
    load("008000:547E7F 7F1000:112233");
    cpu_test_set(&cpu, "P=00 A=0002 X=1000 Y=2000 DB=00");
    for (int i = 0; i < 3; i++) EXPECT_EQ(runOpcode(&cpu), 7u);
    EXPECT_EQ(cpu_test_diff(&cpu, "A=FFFF X=1003 Y=2003 DB=7E PC=8003"), "");
    EXPECT_EQ(cpu_test_memory_diff(&bus, "7E2000:112233"), "");
}

TEST_F(CpuLifecycle, InterruptFramesBalanceInBothModes) {
    // Handler at $9000 is a lone RTI; the interrupted code resumes untouched.
    for (int e = 0; e < 2; e++) {
        SetUp();
        load("00FFEE:0090 00FFFE:0090 009000:40 123456:EA");
        cpu_test_set(&cpu, e ? "E=1 P=30 PB=00 PC=3456" : "E=0 P=C3 PB=12 PC=3456");
        if (e) bus.mem[0x003456] = 0xEA;
        cpu.irq = 1;
        EXPECT_EQ(runOpcode(&cpu), 8u);
        EXPECT_EQ(cpu.PC, 0x9000);
        EXPECT_EQ(runOpcode(&cpu), 7u);
        EXPECT_EQ(cpu_test_diff(&cpu, e ? "S=01FF PB=00 PC=3456 P=30" : "S=01FF PB=12 PC=3456 P=C3"), "")
            << "mode E=" << e;
    }
}

TEST_F(CpuLifecycle, WaiLoopWokenByIrqWithISet) {
    // SEI; WAI; INX: the IRQ wakes the core but is not taken.
    load("008000:78CBE8");
    EXPECT_EQ(runOpcode(&cpu), 2u);
    EXPECT_EQ(runOpcode(&cpu), 3u);
    EXPECT_EQ(runOpcode(&cpu), 1u);
    EXPECT_EQ(runOpcode(&cpu), 1u);
    cpu.irq = 1;
    EXPECT_EQ(runOpcode(&cpu), 2u);
    EXPECT_EQ(cpu_test_diff(&cpu, "X=0001 PC=8003 WAI=0 IRQ=1"), "");
}

}  // namespace

// The step from an opcode the owner has read must leave the core, the bus
// and the counters as the full step does, in every width and mode.
TEST(CpuFetchedStep, MatchesTheFullStepAfterTheOwnersOpcodeRead) {
    struct Case {
        const char* name;
        const char* regs;
        const char* memory;
    };
    const Case cases[] = {
        {"16-bit immediate load", "P=00", "008000:A93412"},
        {"8-bit immediate load", "P=30", "008000:A934"},
        {"long call", "P=30", "008000:22563412"},
        {"taken branch across a page", "P=32 PC=80FD", "0080FD:F010"},
        {"read-modify-write word", "P=00 D=0000", "008000:E610 000010:FFFF"},
        {"block move", "P=00 A=0002 X=1000 Y=2000", "008000:547E7E 7E1000:010203"},
        {"emulation-mode interrupt return", "E=1 S=01FC P=34", "008000:40 0001FD:A50080"},
        {"program bank of its own", "PB=C0 PC=1234", "C01234:EAEA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuTestBus full_bus, fetched_bus;
        Cpu full, fetched;
        memset(&full, 0, sizeof full);
        memset(&fetched, 0, sizeof fetched);
        cpu_test_attach(&full, &full_bus, CpuHookMode::kAccept);
        // Both cores use accepting hooks, so the log comparison also covers how word accesses are
        // grouped.
        cpu_test_attach(&fetched, &fetched_bus, CpuHookMode::kAccept);
        for (Cpu* cpu : {&full, &fetched}) {
            cpu_test_set(cpu, "S=01FF PC=8000 P=30 E=0");
            cpu_test_set(cpu, c.regs);
        }
        cpu_test_poke(&full_bus, c.memory);
        cpu_test_poke(&fetched_bus, c.memory);

        unsigned full_cycles = runOpcode(&full);
        const CpuCounters before = fetched.counters;
        // This read goes through the same callback and is logged, so the two logs match only if
        // runOpcodeFetched does not read the opcode again. PC still points at the opcode when that
        // call starts.
        uint8_t op = fetched.read8(fetched.context, (uint32_t)fetched.PB << 16 | fetched.PC);
        unsigned fetched_cycles = runOpcodeFetched(&fetched, op);

        EXPECT_EQ(fetched_cycles, full_cycles);
        EXPECT_EQ(fetched.counters.last_opcode_address, full.counters.last_opcode_address);
        EXPECT_EQ(fetched.counters.instructions - before.instructions, 1u);
        // The fetched step is charged the whole instruction, including the opcode read its caller
        // made.
        EXPECT_EQ(fetched.counters.cycles - before.cycles, full_cycles);
        EXPECT_EQ(fetched_bus.log, full_bus.log);
        // The raw comparison starts at A because the context pointers name different buses and
        // must differ. It covers padding too, which matches because both cores were zeroed as
        // whole blocks.
        EXPECT_EQ(memcmp(&fetched.A, &full.A, sizeof(Cpu) - offsetof(Cpu, A)), 0);
        EXPECT_TRUE(fetched_bus.mem == full_bus.mem);
    }
}
