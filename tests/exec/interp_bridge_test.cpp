// The interpreter bridge over small programs in work RAM on a machine
// without a cartridge: exits of a scheduler slice, time accounting,
// interrupt entry, the hand-off to generated code and the yield protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/common/runtime_options.h"
#include "runtime/exec/aot_dispatch.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_diag.h"
#include "runtime/exec/program_module.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/exec/wait_loop.h"
#include "runtime/exec/watchdog.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "runtime/common/frame_count.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kCode = 0x7E8000;

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        snes_set_game_info(nullptr);
        ASSERT_NE(SnesInit(nullptr, 0), nullptr);
        aot_use_tables(nullptr, 0, nullptr, 0);
        memset(g_snes->ram, 0, sizeof g_snes->ram);
        CpuState& c = g_snes->cpu_state;
        c.flag_e = 0;
        c.flag_m = c.flag_x = 1;
        c.flag_i = 0;
        c.S = 0x01FF;
        c.DB = 0x7E;
        c.master_clock = 1000;
        g_snes->clock = 1000;
        snes_dram_refresh_set(0, c.master_clock);
        g_snes->irq_flag = 0;
        // Every case starts at the top of the frame with no line IRQ armed:
        // the machine is reused, and a case may leave one set.
        g_snes->hpos = g_snes->vpos = 0;
        g_snes->hirq_enabled = g_snes->virq_enabled = 0;
    }
    void TearDown() override {
        aot_use_tables(nullptr, 0, nullptr, 0);
        interp_set_deadline(0);
        runtime_options_read_environment(&g_runtime_options);  // a case's step cap
    }
    static void load(uint32_t address, std::initializer_list<uint8_t> bytes) {
        uint32_t offset = address >= 0x7E0000 ? address - 0x7E0000 : address & 0xFFFF;
        for (uint8_t b : bytes) g_snes->ram[offset++] = b;
    }
    // Runs one scheduler slice from pc with a deadline the given number of
    // master cycles away.
    static int32_t slice(uint32_t pc, uint64_t budget) {
        interp_set_deadline(g_snes->cpu_state.master_clock + budget);
        int32_t status = interp_scheduler_slice(&g_snes->cpu_state, pc);
        interp_set_deadline(0);
        return status;
    }
    static const InterpResumeRow& last_resume() {
        return interp_bridge().rings.resumes[(interp_bridge().rings.resume_count - 1) % kInterpResumeRing];
    }
};

TEST_F(BridgeTest, BranchToItselfEndsQuiescentAfter65Steps) {
    load(kCode, {0x80, 0xFE});
    uint64_t steps = interp_bridge().rings.step_count;
    EXPECT_EQ(slice(kCode, 100000000), 1);
    EXPECT_EQ(interp_bridge().rings.step_count - steps, 65u);
    EXPECT_EQ(last_resume().reason, kResumeQuiescent);
    EXPECT_EQ(interp_bridge().resume.pc, kCode);
}

TEST_F(BridgeTest, WaitLoopsEndByTheirOwnKind) {
    struct Case {
        const char* name;
        std::initializer_list<uint8_t> code;
        uint8_t reason;
    };
    const Case cases[] = {
        // A polled read (low work RAM through bank $00) is never quiescent.
        {"poll $00:0010", {0xAD, 0x10, 0x00, 0xF0, 0xFB}, kResumeDeadline},
        // Work-RAM bank $7E is not polled: the loop is caught.
        {"read $7E:1234", {0xAF, 0x34, 0x12, 0x7E, 0xF0, 0xFA}, kResumeQuiescent},
        // A bus write on every pass is progress.
        {"write $7E:2000", {0x8F, 0x00, 0x20, 0x7E, 0x80, 0xFA}, kResumeDeadline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_snes->cpu_state.DB = 0x00;
        load(kCode, c.code);
        EXPECT_EQ(slice(kCode, 200000), 1);
        EXPECT_EQ(last_resume().reason, c.reason);
    }
}

TEST_F(BridgeTest, StepCapEndsAReadLoopButNotAWriteLoop) {
    g_runtime_options.interp_step_cap = 1000;
    g_snes->cpu_state.DB = 0x00;
    load(kCode, {0xAD, 0x10, 0x00, 0x80, 0xFB});  // LDA $0010 ; BRA
    EXPECT_EQ(slice(kCode, 100000000), 0);
    EXPECT_EQ(last_resume().reason, kResumeStepCap);
    EXPECT_EQ(interp_bridge().resume.pc & 0xFFFF0000, kCode & 0xFFFF0000);
    // The cap's report reads the opcode there without a read's effects: the
    // open bus still holds the last byte the program read (the BRA's offset
    // before the LDA, the loaded 0 before the BRA).
    EXPECT_EQ(g_snes->cpu_state.open_bus, interp_bridge().resume.pc == kCode ? 0xFB : 0x00);

    load(kCode, {0x8F, 0x00, 0x20, 0x7E, 0x80, 0xFA});  // STA $7E2000 ; BRA
    uint64_t steps = interp_bridge().rings.step_count;
    EXPECT_EQ(slice(kCode, 400000), 1);
    EXPECT_EQ(last_resume().reason, kResumeDeadline);
    EXPECT_GT(interp_bridge().rings.step_count - steps, 2000u);
}

TEST_F(BridgeTest, InstructionTimeIsBusTimePlusSixPerIdleCycle) {
    struct Case {
        const char* name;
        std::initializer_list<uint8_t> code;
        uint64_t master;
    };
    const Case cases[] = {
        {"NOP: 2 cycles, 1 access", {0xEA}, 8 + 6},
        {"LDA #: 2 cycles, 2 accesses", {0xA9, 0x12}, 16},
        {"XBA: 3 cycles, 1 access", {0xEB}, 8 + 12},
        {"LDA long: 5 cycles, 5 accesses", {0xAF, 0x34, 0x12, 0x7E}, 40},
        {"STA dp: 3 cycles, 3 accesses", {0x85, 0x10}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        load(kCode, c.code);
        uint64_t before = g_snes->cpu_state.master_clock;
        slice(kCode, 1);  // the deadline passes after one instruction
        EXPECT_EQ(g_snes->cpu_state.master_clock - before, c.master);
        EXPECT_EQ(last_resume().reason, kResumeDeadline);
    }
}

TEST_F(BridgeTest, BlockMoveDoesNotHoldOffTheIrq) {
    g_snes->cpu_state.flag_x = 0;
    g_snes->cpu_state.A = 0x0FFF;
    g_snes->cpu_state.X = 0x1000;
    g_snes->cpu_state.Y = 0x2000;
    load(kCode, {0x54, 0x7E, 0x7E});  // MVN $7E,$7E
    g_snes->irq_flag = 1;
    EXPECT_EQ(slice(kCode, 100000000), 1);
    EXPECT_EQ(last_resume().reason, kResumeIrqPending);
    EXPECT_EQ(interp_bridge().resume.pc, kCode);
    EXPECT_EQ(g_snes->cpu_state.A, 0x0FFE);  // one byte moved, then the IRQ exit
}

TEST_F(BridgeTest, FirstStepNeverTakesTheIrqExitButAlwaysTheDeadline) {
    load(kCode, {0xEA, 0xEA});
    g_snes->irq_flag = 1;
    uint64_t steps = interp_bridge().rings.step_count;
    slice(kCode, 100000000);
    EXPECT_EQ(interp_bridge().rings.step_count - steps, 1u);
    EXPECT_EQ(interp_bridge().resume.pc, kCode + 1);

    g_snes->irq_flag = 0;
    steps = interp_bridge().rings.step_count;
    slice(kCode, 0);
    EXPECT_EQ(interp_bridge().rings.step_count - steps, 0u);
    EXPECT_EQ(last_resume().reason, kResumeDeadline);
}

TEST_F(BridgeTest, WaiEndsTheSliceAfterTheInstructionOnce) {
    load(kCode, {0xEA, 0xCB, 0xEA});
    EXPECT_EQ(slice(kCode, 100000000), 1);
    EXPECT_EQ(last_resume().reason, kResumeWai);
    EXPECT_EQ(interp_bridge().resume.pc, kCode + 2);
    EXPECT_EQ(interp_take_wai(), 1u);
    EXPECT_EQ(interp_take_wai(), 0u);
}

TEST_F(BridgeTest, PolledAddresses) {
    struct Case {
        uint32_t address;
        bool polled;
    };
    const Case cases[] = {
        {0x000010, true},  {0x801FFF, true},  {0x002134, true},  {0x00217F, true},  {0x002133, false},
        {0x003000, true},  {0x0032FF, true},  {0x004016, true},  {0x004017, true},  {0x004212, true},
        {0x004211, false}, {0x7E0010, false}, {0x7F0000, false}, {0xC08000, false}, {0x008000, false},
    };
    for (const Case& c : cases) EXPECT_EQ(interp_is_polled_address(c.address), c.polled) << std::hex << c.address;
}

TEST_F(BridgeTest, PollCacheCountsChangesOnly) {
    uint64_t changed = interp_bridge().bus.changed_poll_count;
    g_snes->ram[0x0010] = 5;
    interp_bus_read8(&g_snes->cpu_state, 0x000010);
    interp_bus_read8(&g_snes->cpu_state, 0x000010);
    EXPECT_EQ(interp_bridge().bus.changed_poll_count - changed, 1u);
    g_snes->ram[0x0010] = 6;
    interp_bus_read8(&g_snes->cpu_state, 0x000010);
    EXPECT_EQ(interp_bridge().bus.changed_poll_count - changed, 2u);
}

TEST_F(BridgeTest, StatusRegistersReadUndrivenBitsAsOpenBus) {
    // LDA $4210 / $4211 / $4212 from bank 0: the last byte on the bus
    // before each read is the operand's high byte, $42.
    load(kCode, {0xAD, 0x10, 0x42, 0x85, 0x10, 0xAD, 0x11, 0x42, 0x85, 0x11,
                 0xAD, 0x12, 0x42, 0x85, 0x12, 0x80, 0xFE});
    g_snes->cpu_state.DB = 0;
    g_snes->nmi_flag = 1;
    slice(kCode, 2000);
    EXPECT_EQ(g_snes->ram[0x10], 0xC2) << "NMI flag, open bus 6-4, CPU version";
    EXPECT_EQ(g_snes->ram[0x11], 0x42) << "no timer IRQ, open bus 6-0";
    EXPECT_EQ(g_snes->ram[0x12] & 0x3E, 0x02) << "open bus 5-1";
}

TEST_F(BridgeTest, WordAccessTouchingAnApuPortFlushesTheApu) {
    struct Case {
        uint32_t low;
        bool flushes;
    };
    const Case cases[] = {{0x002140, true}, {0x00213F, true}, {0x00217F, true}, {0x002138, false}};
    for (const Case& c : cases) {
        interp_bridge().bus.pending_apu_cycles = 500;
        uint16_t value = 0;
        ASSERT_TRUE(interp_bus_read16(&g_snes->cpu_state, c.low, c.low + 1, &value));
        EXPECT_EQ(interp_bridge().bus.pending_apu_cycles == 0, c.flushes) << std::hex << c.low;
    }
    interp_bridge().bus.pending_apu_cycles = 500;
    EXPECT_TRUE(interp_bus_write16(&g_snes->cpu_state, 0x00213F, 0x002140, 0x1234, false));
    EXPECT_EQ(interp_bridge().bus.pending_apu_cycles, 0u);
    EXPECT_FALSE(interp_bus_write16(&g_snes->cpu_state, 0x002118, 0x002119, 0x1234, true));
}

TEST_F(BridgeTest, SavedStateRoundTripAndRollbackRow) {
    interp_record_resume(0x7E8123, kResumeDeadline, 0x1FF);
    interp_bridge().bus.write_count = 77;
    interp_bridge().bus.pending_apu_cycles = 99;
    InterpSavedState saved;
    interp_save_state(&saved);
    EXPECT_EQ(memcmp(saved.magic, "XBRG", 4), 0);

    uint64_t rows = interp_bridge().rings.resume_count;
    interp_load_state(&saved);  // same resume PC: no row
    EXPECT_EQ(interp_bridge().rings.resume_count, rows);

    interp_record_resume(0x7E9000, kResumeDeadline, 0x1FF);
    interp_bridge().bus.write_count = 1;
    rows = interp_bridge().rings.resume_count;
    interp_load_state(&saved);
    EXPECT_EQ(interp_bridge().rings.resume_count, rows + 1);
    EXPECT_EQ(last_resume().reason, kResumeRollback);
    EXPECT_EQ(last_resume().kind, kResumeKindRestore);
    EXPECT_EQ(interp_bridge().resume.pc, 0x7E8123u);
    EXPECT_EQ(interp_bridge().bus.write_count, 77u);
    EXPECT_EQ(interp_bridge().bus.pending_apu_cycles, 99u);

    saved.magic[0] = 'Y';
    interp_bridge().bus.write_count = 5;
    interp_load_state(&saved);
    EXPECT_EQ(interp_bridge().bus.write_count, 5u);
}

TEST_F(BridgeTest, InterruptEntryMasksIrqsClearsDecimalAndReturns) {
    struct Case {
        const char* name;
        uint8_t e;
        std::initializer_list<uint8_t> pushed;  // from S downwards, P last
    };
    // The interrupted P: D set, I clear, M and X set (0x38).
    const Case cases[] = {
        {"native", 0, {0x7E, 0x81, 0x23, 0x38}},
        {"emulation", 1, {0x81, 0x23, 0x38}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        CpuState& s = g_snes->cpu_state;
        s.flag_e = c.e;
        s.flag_d = 1;
        s.flag_i = 0;
        s.S = 0x01F0;
        // PHP ; PLA ; STA $7E3000 ; RTI at $00:0400 (low work RAM).
        load(0x000400, {0x08, 0x68, 0x8F, 0x00, 0x30, 0x7E, 0x40});
        interp_frame_set_position(0x7E8123, 0);
        interp_take_interrupt(0x0400, 0);
        uint8_t handler_p = g_snes->ram[0x3000];
        EXPECT_TRUE(handler_p & 0x04) << "I set in the handler";
        EXPECT_FALSE(handler_p & 0x08) << "D clear in the handler";
        uint16_t at = 0x01F0;
        for (uint8_t b : c.pushed) EXPECT_EQ(g_snes->ram[at--], b);
        EXPECT_EQ(s.S, 0x01F0);
        EXPECT_EQ(s.flag_d, 1);
        EXPECT_EQ(s.flag_i, 0);
        EXPECT_EQ(interp_bridge().frame.resume_pc, 0x7E8123u);
    }
}

// A handler that leaves through a JML instead of its RTI (as timing tests
// do) is the program from then on: an IRQ it lets in, the frame's end or the
// step cap stops it where it is, and the next slice goes on there with its
// registers.
TEST_F(BridgeTest, HandlerThatNeverReturnsIsResumedWhereItStopped) {
    struct Case {
        const char* name;
        uint64_t deadline;  // master cycles away; 0 = none, the cap stops it
        bool irq;
        uint8_t reason;
    };
    const Case cases[] = {
        {"IRQ", 10000, true, kResumeIrqPending},
        {"frame end", 10000, false, kResumeDeadline},
        {"step cap", 0, false, kResumeStepCap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_runtime_options.interp_step_cap = 1000;
        CpuState& s = g_snes->cpu_state;
        // REP #$20 ; LDA #$1234 ; JML $7E8000 at $00:0400, and there a
        // 16-bit loop with IRQs let in: CLI ; ADC #$0001 ; BRA back. An
        // 8-bit accumulator would run into the BRK after ADC #$01.
        load(0x000400, {0xC2, 0x20, 0xA9, 0x34, 0x12, 0x5C, 0x00, 0x80, 0x7E});
        load(kCode, {0x58, 0x69, 0x01, 0x00, 0x80, 0xFA, 0x00, 0x00});
        auto in_loop = [](uint32_t pc) { return pc == kCode || pc == kCode + 1 || pc == kCode + 4; };
        interp_frame_set_position(0x7E9000, 0);
        g_snes->irq_flag = c.irq ? 1 : 0;
        uint64_t deadline = c.deadline ? s.master_clock + c.deadline : 0;
        interp_take_interrupt(0x0400, deadline);
        g_snes->irq_flag = 0;
        EXPECT_EQ(last_resume().reason, c.reason);
        uint32_t pc = interp_bridge().frame.resume_pc;
        EXPECT_TRUE(in_loop(pc)) << std::hex << pc;
        EXPECT_EQ(s.flag_m, 0);
        if (deadline && !c.irq) {
            EXPECT_GE(s.master_clock, deadline);
            EXPECT_LT(s.master_clock - deadline, 100u) << "the frame's time is not run past";
        }
        // The next slice counts on with the same registers.
        uint16_t a = s.A;
        slice(pc, 10000);
        EXPECT_EQ(s.flag_m, 0);
        EXPECT_GT((uint16_t)(s.A - a), 100);
        EXPECT_TRUE(in_loop(interp_bridge().resume.pc)) << std::hex << interp_bridge().resume.pc;
    }
}

// A handler still running at the frame's end goes on in the next slice and
// its RTI returns to the interrupted program with that program's flags.
TEST_F(BridgeTest, HandlerStraddlingTheFrameEndReturnsInTheNextSlice) {
    CpuState& s = g_snes->cpu_state;
    // REP #$30 ; LDX #$0100 ; DEX ; BNE back ; RTI at $00:0400; the
    // interrupted program at $7E9000 stops (STP).
    load(0x000400, {0xC2, 0x30, 0xA2, 0x00, 0x01, 0xCA, 0xD0, 0xFD, 0x40});
    load(0x7E9000, {0xDB});
    interp_frame_set_position(0x7E9000, 0);
    interp_take_interrupt(0x0400, s.master_clock + 5000);
    EXPECT_EQ(last_resume().reason, kResumeDeadline);
    uint32_t pc = interp_bridge().frame.resume_pc;
    EXPECT_TRUE(pc == 0x000405 || pc == 0x000406) << std::hex << pc;
    EXPECT_EQ(s.flag_x, 0);
    EXPECT_NE(s.X, 0);
    slice(pc, 20000);
    EXPECT_EQ(s.X, 0);
    EXPECT_EQ(interp_bridge().resume.pc, 0x7E9000u);
    EXPECT_EQ(s.flag_m, 1);
    EXPECT_EQ(s.flag_x, 1);
    EXPECT_EQ(s.S, 0x01FF);
}

// ---- Hand-off to generated code ----

constexpr uint32_t kTarget = 0x7E9000;
int g_generated_calls = 0;
uint32_t g_yield_to = 0;
bool g_pass_deadline = false;
bool g_abandon_frame = false;

// Follows the generated-code contract: pops its return frame, may yield,
// or leaves the frame as the watchdog does, its registers half changed.
uint32_t generated_routine(CpuState* state) {
    g_generated_calls++;
    if (g_abandon_frame) {
        state->flag_m = 0;
        state->A = 0xBEEF;
        state->S = (uint16_t)(state->S - 5);
        longjmp(g_watchdog.frame_jmp, 1);
    }
    if (g_pass_deadline) {
        state->master_clock = interp_bridge().runs.deadline + 10;
        if (interp_deadline_check(state)) return interp_yield(state, kTarget);
    }
    if (g_yield_to) return interp_yield(state, g_yield_to);
    state->S = (uint16_t)(state->S + state->host_return_valid);
    state->A = 0x4242;
    return 0;
}

const AotEntry kBridgeEntries[] = {
    {kTarget, {generated_routine, generated_routine, generated_routine, generated_routine}, 2},
};
// The target lies in work RAM, so it needs a guard: one byte, 0.
const RamGuard kGuards[] = {{kTarget, 1, (0x811C9DC5u ^ 0u) * 16777619u}};

class BounceTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        aot_use_tables(kBridgeEntries, 1, kGuards, 1);
        g_generated_calls = 0;
        g_yield_to = 0;
        g_pass_deadline = false;
        g_abandon_frame = false;
    }
};

TEST_F(BounceTest, AbandonedFrameResumesWithTheRegistersOfItsResumePc) {
    load(kCode, {0x20, 0x00, 0x90, 0xDB});  // JSR $9000 ; STP
    g_abandon_frame = true;
    CpuState& s = g_snes->cpu_state;
    s.A = 0x0011;
    g_snes->nmi_enabled = 0;
    interp_frame_set_position(kCode, 0);
    interp_bridge().resume.pc = kCode;
    if (setjmp(g_watchdog.frame_jmp) == 0) {
        interp_frame_run();
        FAIL() << "the generated routine leaves the frame";
    }
    interp_frame_abandon();
    EXPECT_EQ(g_generated_calls, 1);
    EXPECT_EQ(s.flag_m, 1);
    EXPECT_EQ(s.A, 0x0011);
    EXPECT_EQ(s.S, 0x01FF);
    EXPECT_EQ(interp_last_resume_pc(), kCode);
    EXPECT_EQ(interp_bridge().runs.interp_depth, 0);
}

TEST_F(BounceTest, CallContinuesAfterTheInlineBytes) {
    // JSL $7E9000 ; two inline bytes ; WAI
    load(kCode, {0x22, 0x00, 0x90, 0x7E, 0xFF, 0xFF, 0xCB});
    EXPECT_EQ(slice(kCode, 100000000), 1);
    EXPECT_EQ(g_generated_calls, 1);
    EXPECT_EQ(g_snes->cpu_state.A, 0x4242);
    EXPECT_EQ(g_snes->cpu_state.S, 0x01FF);
    EXPECT_EQ(last_resume().reason, kResumeWai);
    EXPECT_EQ(interp_bridge().resume.pc, kCode + 7);
}

TEST_F(BounceTest, DeadlineYieldEndsTheSliceAtTheYieldPc) {
    g_pass_deadline = true;
    load(kCode, {0x22, 0x00, 0x90, 0x7E, 0xFF, 0xFF, 0xCB});
    EXPECT_EQ(slice(kCode, 100000), 1);
    EXPECT_EQ(last_resume().reason, kResumeDeadlineUnwind);
    EXPECT_EQ(interp_bridge().resume.pc, kTarget);
    EXPECT_EQ(interp_bridge().unwind.armed, 0u);
    EXPECT_EQ(interp_bridge().runs.sched_depth, 0);
    EXPECT_EQ(interp_bridge().runs.interp_depth, 0);
}

TEST_F(BounceTest, YieldOwnedByTheRunContinuesThereWithTheGeneratedRegisters) {
    g_yield_to = 0x7EA000;
    load(kCode, {0x22, 0x00, 0x90, 0x7E, 0xFF, 0xFF, 0xEA});
    load(0x7EA000, {0xCB});
    EXPECT_EQ(slice(kCode, 100000000), 1);
    EXPECT_EQ(last_resume().reason, kResumeWai);
    EXPECT_EQ(interp_bridge().resume.pc, 0x7EA001u);
    EXPECT_EQ(interp_bridge().unwind.armed, 0u);
}

TEST_F(BounceTest, DeadlineCheckFiresOnlyInsideASliceBounce) {
    g_snes->cpu_state.master_clock = 5000;
    interp_set_deadline(4000);
    EXPECT_EQ(interp_deadline_check(&g_snes->cpu_state), 0);
    EXPECT_EQ(interp_deadline_check(nullptr), 0);
    interp_set_deadline(0);
}

// What keeps a scheduler slice's call in the interpreter: the switches the
// machine build read, set here in the record.
TEST_F(BounceTest, SwitchesKeepACallInTheInterpreter) {
    TempDir temp;
    std::string list = temp.file("targets.txt");
    FILE* f = fopen(list.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("c08000\n7e9000\n", f);
    fclose(f);
    struct Case {
        const char* name;
        std::function<void(RuntimeOptions&)> set;
        bool bounced;
    };
    const Case cases[] = {
        {"defaults", [](RuntimeOptions&) {}, true},
        {"bounce off", [](RuntimeOptions& o) { o.lle_bounce = false; }, false},
        // Only the low 23 bits are compared.
        {"excluded target", [](RuntimeOptions& o) { o.interp_target_set = true, o.interp_target = 0xFE9000; }, false},
        {"other target excluded", [](RuntimeOptions& o) { o.interp_target_set = true, o.interp_target = 0x7E9001; }, true},
        {"listed target", [&](RuntimeOptions& o) { o.interp_target_file = list; }, false},
    };
    // The target begins with WAI, so an interpreted call ends the slice there.
    const RamGuard wai_guard[] = {{kTarget, 1, (0x811C9DC5u ^ 0xCBu) * 16777619u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        aot_use_tables(kBridgeEntries, 1, wai_guard, 1);
        c.set(g_runtime_options);
        interp_load_target_file();
        load(kCode, {0x22, 0x00, 0x90, 0x7E, 0xFF, 0xFF, 0xCB});
        load(kTarget, {0xCB});
        EXPECT_EQ(slice(kCode, 100000000), 1);
        EXPECT_EQ(last_resume().reason, kResumeWai);
        EXPECT_EQ(g_generated_calls, c.bounced ? 1 : 0);
        EXPECT_EQ(interp_bridge().resume.pc, c.bounced ? kCode + 7 : kTarget + 1);
    }
    g_runtime_options.interp_target_file.clear();
    interp_load_target_file();
}

TEST(InterpTargetFile, HexadecimalLinesSortedUnreadableOnesSkipped) {
    TempDir temp;
    std::string list = temp.file("targets.txt");
    FILE* f = fopen(list.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("C08000\nxyz 123\n7e1234\nabc\n1FFFFFF\n", f);
    fclose(f);
    g_runtime_options.interp_target_file = list;
    interp_load_target_file();
    for (uint32_t listed : {0xC08000u, 0x7E1234u, 0xABCu, 0xFFFFFFu}) EXPECT_TRUE(interp_target_listed(listed)) << listed;
    EXPECT_FALSE(interp_target_listed(0x123)) << "a line that does not begin with a number is skipped";
    EXPECT_FALSE(interp_target_listed(0x7E1235));

    g_runtime_options.interp_target_file = temp.file("missing.txt");
    interp_load_target_file();
    EXPECT_FALSE(interp_target_listed(0xC08000)) << "a missing file leaves the list empty";
    g_runtime_options.interp_target_file.clear();
}

TEST_F(BridgeTest, AbandonResetReturnsEveryCounterToIdle) {
    g_snes->in_interp = 1;
    interp_bridge().runs.interp_depth = 3;
    interp_bridge().runs.sched_depth = 2;
    interp_bridge().runs.bounce_owner_depth = 2;
    interp_bridge().unwind.armed = 1;
    interp_bridge().unwind.by_deadline = 1;
    interp_bridge().runs.deadline = 1234;
    interp_bridge().runs.bus_counting = 1;
    interp_bridge_abandon_reset();
    EXPECT_EQ(g_snes->in_interp, 0u);
    EXPECT_EQ(interp_bridge().runs.interp_depth, 0);
    EXPECT_EQ(interp_bridge().runs.sched_depth, 0);
    EXPECT_EQ(interp_bridge().runs.bounce_owner_depth, 0);
    EXPECT_EQ(interp_bridge().unwind.armed, 0u);
    EXPECT_EQ(interp_bridge().unwind.by_deadline, 0u);
    EXPECT_EQ(interp_bridge().runs.deadline, 0u);
    EXPECT_EQ(interp_bridge().runs.bus_counting, 0u);
}

TEST_F(BridgeTest, RepeatedEdgesShareOneRow) {
    // DEX ; BNE back: 1,000 taken branches to the same place.
    g_snes->cpu_state.flag_x = 0;
    g_snes->cpu_state.X = 1001;
    load(kCode, {0xCA, 0xD0, 0xFD, 0xCB});
    // An edge joins any of the ring's last few rows that is the same: the
    // ring starts empty, so that no row an earlier run left takes these.
    interp_bridge().rings.edge_count = 0;
    uint64_t rows = interp_bridge().rings.edge_count;
    slice(kCode, 100000000);
    int branch_rows = 0;
    for (uint64_t i = rows; i < interp_bridge().rings.edge_count; i++) {
        const InterpEdgeRow& row = interp_bridge().rings.edges[i % kInterpEdgeRing];
        if (row.kind != kEdgeBranch) continue;
        branch_rows++;
        EXPECT_EQ(row.from, kCode + 1);
        EXPECT_EQ(row.to, kCode);
        EXPECT_EQ(row.count, 1000u);
    }
    EXPECT_EQ(branch_rows, 1);
}

// A registered wait loop (LDA $D9 / BEQ back, then STP) is run in closed
// form only at its own address, with its byte and V-IRQ line; it ends by
// its own kinds, or leaves past the BEQ once the byte is set.
TEST_F(BridgeTest, RegisteredWaitLoopRunsOnlyWhereAndWhenItWasRegistered) {
    const WaitLoop loop = {kCode, 0xD9, 216};
    const WaitLoop elsewhere = {kCode + 0x10, 0xD9, 216};
    struct Case {
        const char* name;
        const WaitLoop* registered;
        uint16_t vtime;
        uint8_t flag;
        bool irq;
        uint8_t reason;
        uint32_t resume_pc;
    };
    const Case cases[] = {
        {"deadline", &loop, 216, 0, false, kResumeWaitLoopDeadline, 0},
        {"IRQ", &loop, 216, 0, true, kResumeWaitLoopIrq, kCode},
        {"byte set", &loop, 216, 0x42, false, kResumeQuiescent, kCode + 4},
        {"not registered", nullptr, 216, 0, false, kResumeDeadline, 0},
        {"registered elsewhere", &elsewhere, 216, 0, false, kResumeDeadline, 0},
        {"another V-IRQ line", &loop, 100, 0, false, kResumeDeadline, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        interp_set_wait_loop(c.registered);
        load(kCode, {0xA5, 0xD9, 0xF0, 0xFC, 0xDB});
        g_snes->ram[0xD9] = c.flag;
        g_snes->virq_enabled = 1;
        g_snes->vtime = c.vtime;
        g_snes->irq_flag = c.irq ? 1 : 0;
        EXPECT_EQ(slice(kCode, 20000), 1);
        EXPECT_EQ(last_resume().reason, c.reason);
        uint32_t resume = interp_bridge().resume.pc;
        if (c.resume_pc) EXPECT_EQ(resume, c.resume_pc);
        else EXPECT_TRUE(resume == kCode || resume == kCode + 2) << std::hex << resume;
        EXPECT_EQ(g_snes->cpu_state.A & 0xFF, c.flag);
    }
    interp_set_wait_loop(nullptr);
}


// ---- The opt-in step traces ----

TEST_F(BridgeTest, PcTraceNamesEveryNthStepAndTheFirstStepsAfterProgress) {
    g_runtime_options.interp_pctrace = 2;
    // NOP ; NOP ; STA $7E2000 (progress) ; NOP ; WAI
    load(kCode, {0xEA, 0xEA, 0x8F, 0x00, 0x20, 0x7E, 0xEA, 0xCB});
    testing::internal::CaptureStderr();
    EXPECT_EQ(slice(kCode, 100000000), 1);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "[pctrace] step=0 pc=7E8000 op=EA\n"
              "[pctrace] step=0 pre-runOpcode pc=7E8000\n"
              "[pctrace] step=0 post-runOpcode cyc=2 pc=7E:8001\n"
              "[pctrace] step=1 pre-runOpcode pc=7E8001\n"
              "[pctrace] step=1 post-runOpcode cyc=2 pc=7E:8002\n"
              "[pctrace] step=2 pc=7E8002 op=8F\n"
              "[pctrace] step=2 pre-runOpcode pc=7E8002\n"
              "[pctrace] step=2 post-runOpcode cyc=5 pc=7E:8006\n"
              "[pctrace] step=0 pc=7E8006 op=EA\n"
              "[pctrace] step=0 pre-runOpcode pc=7E8006\n"
              "[pctrace] step=0 post-runOpcode cyc=2 pc=7E:8007\n"
              "[pctrace] step=1 pre-runOpcode pc=7E8007\n"
              "[pctrace] step=1 post-runOpcode cyc=3 pc=7E:8008\n");
    g_runtime_options.interp_pctrace = 0;
    testing::internal::CaptureStderr();
    slice(kCode, 100000000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "off by default";
}

// The machine the trace lines are read on: the cartridge, no generated
// code, native mode with 8-bit registers, interrupts masked, and the
// registers the lines print set to values of their own.
void boot_for_traces(const std::vector<uint8_t>& rom) {
    snes_set_game_info(nullptr);
    ASSERT_NE(SnesInit(rom.data(), (int32_t)rom.size()), nullptr);
    aot_use_tables(nullptr, 0, nullptr, 0);
    CpuState& c = g_snes->cpu_state;
    c.flag_e = 0;
    c.flag_m = c.flag_x = 1;
    c.flag_i = 1;
    c.S = 0x01FF;
    c.DB = 0x7E;
    c.A = 0x1234;
}

// Bank $C2 holds ROM: the window's lines need a cartridge.
TEST(BridgeTraces, C2WatchLinesCoverTheWindowAndNothingElse) {
    TestHeader header;
    header.rom_code = 0x0C;  // 4 MB
    std::vector<uint8_t> rom = make_test_rom(0x400000, header);
    constexpr uint32_t kOffset = 0x217C40;  // $C2:FC40 on a LoROM board
    for (uint32_t a = kOffset - 1; a <= kOffset + 0x2C1; a++) rom[a] = 0xEA;  // $C2:FC3F-$C2:FF01
    rom[kOffset + 0x2C2] = 0xCB;  // WAI at $C2:FF02
    ASSERT_NO_FATAL_FAILURE(boot_for_traces(rom));
    CpuState& c = g_snes->cpu_state;
    g_runtime_options.c2_watch = true;
    testing::internal::CaptureStderr();
    interp_set_deadline(c.master_clock + 100000000);
    EXPECT_EQ(interp_scheduler_slice(&c, 0xC2FC3F), 1);
    interp_set_deadline(0);
    std::string said = testing::internal::GetCapturedStderr();
    g_runtime_options.c2_watch = false;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(said.substr(at, end - at));
    ASSERT_EQ(lines.size(), 0x2C1u) << said.substr(0, 400);
    const char* tail = " m=1 x=1 e=0 db=$7E sp=$01FF a=$1234 b=EA EA EA EA r4804=FF r4805=FF r4806=FF r4807=FF";
    EXPECT_EQ(lines.front(), std::string("[c2w] f=0 pc=$C2FC40") + tail);
    EXPECT_EQ(lines.back(), "[c2w] f=0 pc=$C2FF00 m=1 x=1 e=0 db=$7E sp=$01FF a=$1234 b=EA EA CB FF r4804=FF "
                            "r4805=FF r4806=FF r4807=FF");
}

// TESSERA_INTERP_TRACE's lines: the step from the upper half of a bank into
// the lower, and each COP, each with the run's steps before it. A LoROM
// cartridge gives the COP its handler: RTI at $00:9000.
class InterpTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> rom = make_test_rom(0x8000);
        rom[0x7FE4] = 0x00, rom[0x7FE5] = 0x90;  // native COP vector
        rom[0x1000] = 0x40;                      // RTI
        ASSERT_NO_FATAL_FAILURE(boot_for_traces(rom));
        g_runtime_options.interp_trace = true;
        interp_bridge().tallies.low_exec_lines = 0;
        interp_bridge().tallies.cop_lines = 0;
    }
    void TearDown() override {
        interp_set_deadline(0);
        runtime_options_read_environment(&g_runtime_options);
    }
    static void load(uint32_t address, const std::vector<uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), g_snes->ram + (address - 0x7E0000));
    }
    // The lines of one kind a slice from pc prints; the slice ends at a WAI.
    static std::vector<std::string> lines_of(uint32_t pc, const std::string& kind) {
        testing::internal::CaptureStderr();
        interp_set_deadline(g_snes->cpu_state.master_clock + 100000000);
        EXPECT_EQ(interp_scheduler_slice(&g_snes->cpu_state, pc), 1);
        interp_set_deadline(0);
        std::string said = testing::internal::GetCapturedStderr();
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
            if (said.compare(at, kind.size(), kind) == 0) lines.push_back(said.substr(at, end - at));
        return lines;
    }
    // " $PC/OP" for each step.
    static std::string steps(uint32_t first_pc, int count, uint8_t op) {
        std::string text;
        char step[16];
        for (int i = 0; i < count; i++) {
            snprintf(step, sizeof step, " $%06X/%02X", first_pc + i, op);
            text += step;
        }
        return text;
    }
};

TEST_F(InterpTraceTest, LowExecLineShowsTheStepIntoTheLowHalfWithUpTo64StepsBefore) {
    // $7E:8000: 70 NOPs, then JML $7E:1000; there DEX, BNE back to the JML
    // (through JML $7E:8046 at $7E:1006), WAI when X reaches 0.
    std::vector<uint8_t> high(70, 0xEA);
    high.insert(high.end(), {0x5C, 0x00, 0x10, 0x7E});
    load(0x7E8000, high);
    load(0x7E1000, {0xCA, 0xD0, 0x03, 0xCB, 0xEA, 0xEA, 0x5C, 0x46, 0x80, 0x7E});
    g_snes->cpu_state.X = 10;  // ten passes into the low half
    std::vector<std::string> lines = lines_of(0x7E8000, "[interp_low_exec]");
    ASSERT_EQ(lines.size(), 8u) << "at most 8";
    EXPECT_EQ(lines[0], "[interp_low_exec] from=$7E8046/5C to=$7E1000 m=1 x=1 db=$7E sp=$01FF a=$1234 prior:" +
                            steps(0x7E8007, 63, 0xEA) + " $7E8046/5C");
    // The second pass: the 63 newest steps of the first one, then DEX, BNE
    // and the JML back to $7E:8046, which leads into the low half again.
    EXPECT_EQ(lines[1], "[interp_low_exec] from=$7E8046/5C to=$7E1000 m=1 x=1 db=$7E sp=$01FF a=$1234 prior:" +
                            steps(0x7E800B, 59, 0xEA) + " $7E8046/5C $7E1000/CA $7E1001/D0 $7E1006/5C $7E8046/5C");

    // Switched off, nothing.
    g_runtime_options.interp_trace = false;
    interp_bridge().tallies.low_exec_lines = 0;
    g_snes->cpu_state.X = 10;
    EXPECT_TRUE(lines_of(0x7E8000, "[interp_low_exec]").empty());
}

TEST_F(InterpTraceTest, CopLineShowsTheCopWithThe16StepsBefore) {
    // $7E:8000: 20 NOPs, COP #0 (its handler returns at once), DEX, BNE
    // back to the start, WAI when X reaches 0.
    std::vector<uint8_t> code(20, 0xEA);
    code.insert(code.end(), {0x02, 0x00, 0xCA, 0xD0, 0xE9, 0xCB});
    load(0x7E8000, code);
    g_snes->cpu_state.X = 10;  // ten COPs
    std::vector<std::string> lines = lines_of(0x7E8000, "[interp_cop]");
    ASSERT_EQ(lines.size(), 8u) << "at most 8";
    EXPECT_EQ(lines[0], "[interp_cop] pc=$7E8014 m=1 x=1 db=$7E sp=$01FF a=$1234 prior:" + steps(0x7E8004, 16, 0xEA));
    EXPECT_EQ(lines[1], "[interp_cop] pc=$7E8014 m=1 x=1 db=$7E sp=$01FF a=$1234 prior:" + steps(0x7E8004, 16, 0xEA))
        << "the handler's RTI, DEX and BNE are more than 16 steps back";
    EXPECT_TRUE(lines_of(0x7E8000, "[interp_low_exec]").empty()) << "the COP's handler lies in the upper half";
}

TEST_F(BounceTest, YieldStackLineAfterFrame5389WhenTheSwitchIsSetAtThatMoment) {
    struct Case {
        uint32_t frame;
        bool set;
        bool line;
    };
    const Case cases[] = {{5389, true, false}, {5390, false, false}, {5390, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        SetUp();
        g_yield_to = 0x7EA000;
        load(kCode, {0x22, 0x00, 0x90, 0x7E, 0xFF, 0xFF, 0xEA});
        load(0x7EA000, {0xCB});
        g_frame_counter = c.frame;
        g_runtime_options.yield_stack_diag = c.set;
        testing::internal::CaptureStderr();
        EXPECT_EQ(slice(kCode, 100000000), 1);
        std::string said = testing::internal::GetCapturedStderr();
        g_runtime_options.yield_stack_diag = false;
        g_frame_counter = 0;
        // (The APU, far behind such a frame count, says so too.)
        size_t line = said.find("[yield_stack]");
        if (!c.line) {
            EXPECT_EQ(line, std::string::npos) << said;
            continue;
        }
        ASSERT_NE(line, std::string::npos) << said;
        EXPECT_EQ(said.substr(line, said.find('\n', line) + 1 - line),
                  "[yield_stack] frame=5390 bounce=$7E9000 sp_pre=$01FC sp_unwind=$01FC resume=$7EA000\n");
    }
}

}  // namespace
