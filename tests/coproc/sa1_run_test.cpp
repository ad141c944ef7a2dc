// The SA-1's run loop: leaving reset, messages, interrupts both ways, the
// H/V timer against a one-cycle reference, time passing while held and
// the cost samples of coverage capture. The SA-1 programs are
// hand-assembled; every one opens its I-RAM first (LDA #$FF, STA $222A),
// since its stack lives there.
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "runtime/hooks.h"
#include "tests/coproc/sa1_fixture.h"

namespace {

// Drives an emulated SA-1 with small machine-code programs and checks the time it has used, the
// registers it shows and the bytes it leaves behind. A run test loads code with program, begins it
// with start, advances time with run, and touches registers in between: cpu_write and cpu_read act
// for the S-CPU, side_write and side_read for the SA-1. Programs report through I-RAM, where
// address $3000 + n is iram[n]. Vectors and handlers are put in place before the core starts. Two
// of the timer tests leave the core alone and call sa1_timer_tick directly, and the coverage test
// gathers samples through a global hook.
constexpr uint64_t kFrame = 1364ull * 262;

// Main program: open I-RAM, then count at $3000 for ever.
void counting_program(Sa1Fixture& f) {
    // BRA $FB jumps five bytes back, onto the INC at offset 5, so the I-RAM enable runs once. The
    // counter is a single byte and wraps at 256, so tests look for a changed value, not a larger
    // one.
    f.program(0x0000, {0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0xEE, 0x00, 0x30, 0x80, 0xFB});
}

TEST(Sa1Run, HeldInResetOnlyTimePasses) {
    Sa1Fixture f;
    counting_program(f);
    uint16_t pc = f.sa1->core->PC;
    // The target is odd on purpose: steps of 2 go 1000, 1002, so the stamp ends on the first even
    // value not below 1001.
    sa1_run(f.sa1, 1001);
    EXPECT_EQ(f.sa1->stamp, 1002u) << "2 master cycles per idle step";
    EXPECT_EQ(f.sa1->core->PC, pc);
    EXPECT_EQ(f.sa1->instructions, 0u);
    sa1_run(f.sa1, 500);  // an older target leaves it alone
    EXPECT_EQ(f.sa1->stamp, 1002u);
}

TEST(Sa1Run, TenMinutesHeldIsOneStep) {
    Sa1Fixture f;
    // This is 12,886,363,200 cycles, more than 32 bits hold, so a narrowed stamp or step would
    // show. It is even, so steps of 2 land on it exactly.
    const uint64_t ten_minutes = 21477272ull * 600;
    sa1_run(f.sa1, ten_minutes);
    EXPECT_EQ(f.sa1->stamp, ten_minutes);
    EXPECT_LT(f.sa1->timer_h, 1364u);
    EXPECT_LT(f.sa1->timer_v, 262u);
    EXPECT_EQ(f.sa1->timer_v * 1364ull + f.sa1->timer_h, ten_minutes % kFrame);
}

TEST(Sa1Run, WaitingCoreWithNothingToWakeItIsOneStep) {
    Sa1Fixture f;
    f.program(0, {0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0xCB, 0xDB});  // WAI, then STP
    f.start(0x8000);
    f.run(100);
    ASSERT_TRUE(f.sa1->core->waiting);
    uint64_t steps = f.sa1->instructions;
    const uint64_t ten_minutes = 21477272ull * 600;
    f.run(ten_minutes);
    EXPECT_TRUE(f.sa1->core->waiting);
    // The instruction count must not betray that the wait was skipped in one go: it grows by one
    // per 2 cycles, as if each idle step had been run. The minus 1 allows for where the first step
    // falls.
    EXPECT_GE(f.sa1->instructions - steps, ten_minutes / 2 - 1) << "each idle step still counts";
    // An IRQ from the S-CPU ends the wait even with I set.
    f.side_write(0x00220A, 0x80);
    f.cpu_write(0x002200, 0x80);
    f.run(100);
    EXPECT_TRUE(f.sa1->core->stopped);
}

TEST(Sa1Run, LeavingResetStartsAtTheResetVectorOnce) {
    Sa1Fixture f;
    counting_program(f);
    // At $9000: a marker at $3010, then stop.
    f.program(0x1000, {0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0xA9, 0x77, 0x8D, 0x10, 0x30, 0xDB});
    f.start(0x8000);
    EXPECT_EQ(f.sa1->core->PC, 0x8000);
    EXPECT_EQ(f.sa1->core->PB, 0);
    f.run(2000);
    uint8_t count = f.sa1->iram[0];
    EXPECT_GT(count, 10);
    // A running SA-1 is not reset by another write with bit 5 clear.
    f.cpu_write(0x002203, 0x00);
    // With $2203 this makes the reset vector $9000. It only takes effect at the next release from
    // reset, so the marker at $3010 must stay 0 for now.
    f.cpu_write(0x002204, 0x90);
    f.cpu_write(0x002200, 0x00);
    f.run(2000);
    EXPECT_EQ(f.sa1->iram[0x10], 0);
    EXPECT_NE(f.sa1->iram[0], count);
    // Holding it in reset and letting go again does.
    f.cpu_write(0x002200, 0x20);
    // No run comes between the two writes, so the change of bit 5 from 1 to 0 has to be noticed
    // even though the core executes nothing while held.
    f.cpu_write(0x002200, 0x00);
    f.run(2000);
    EXPECT_EQ(f.sa1->iram[0x10], 0x77);
}

TEST(Sa1Run, WaitBitHoldsTheCore) {
    Sa1Fixture f;
    counting_program(f);
    f.start(0x8000);
    f.run(1000);
    f.cpu_write(0x002200, 0x40);
    // Read after the wait bit is set, so that anything the core did up to that write is already in
    // the count.
    uint8_t count = f.sa1->iram[0];
    f.run(100000);
    EXPECT_EQ(f.sa1->iram[0], count);
    f.cpu_write(0x002200, 0x00);
    f.run(1000);
    EXPECT_NE(f.sa1->iram[0], count);
}

TEST(Sa1Run, MessagesBothWays) {
    Sa1Fixture f;
    // Loop: LDA $2301, AND #$0F, INC A, STA $2209 (message + 1 back).
    f.program(0x0000, {0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0xAD, 0x01, 0x23, 0x29, 0x0F, 0x1A, 0x8D, 0x09, 0x22, 0x80,
                       0xF5});
    f.start(0x8000);
    for (uint8_t message = 0; message < 16; message++) {
        // Messages 0 to 15 fill the low four bits only, which leaves the interrupt, reset and wait
        // bits of $2200 clear.
        f.cpu_write(0x002200, message);
        f.run(200);
        // Message 15 comes back as $10, whose low four bits are 0, so both sides of the comparison
        // are masked.
        EXPECT_EQ(f.cpu_read(0x002300) & 0x0F, (message + 1) & 0x0F) << (int)message;
        EXPECT_EQ(f.side_read(0x002301) & 0x0F, message);
    }
}

// Vectors: IRQ $8100 (count at $3001, clear the flag, RTI), NMI $8200
// (count at $3002, RTI without clearing).
void interrupt_handlers(Sa1Fixture& f) {
    // The handler overwrites A without saving it, so a main program must not need A across an IRQ.
    // Clearing bit 7 through $220B before RTI matters: the request is a level and would be taken
    // again as soon as RTI restores I.
    f.program(0x0100, {0xEE, 0x01, 0x30, 0xA9, 0x80, 0x8D, 0x0B, 0x22, 0x40});
    f.program(0x0200, {0xEE, 0x02, 0x30, 0x40});
    f.cpu_write(0x002207, 0x00);
    f.cpu_write(0x002208, 0x81);
    f.cpu_write(0x002205, 0x00);
    f.cpu_write(0x002206, 0x82);
    // Opens I-RAM to writes from the S-CPU. The tests that release a waiting program by writing
    // $3100 depend on it.
    f.cpu_write(0x002229, 0xFF);
}

TEST(Sa1Run, IrqFlagWaitsForItsEnable) {
    Sa1Fixture f;
    interrupt_handlers(f);
    // CLI; wait for $3100; enable IRQs from the S-CPU; count.
    f.program(0x0000, {0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0x58, 0xAD, 0x00, 0x31, 0xF0, 0xFB, 0xA9, 0x80, 0x8D, 0x0A,
                       0x22, 0xEE, 0x00, 0x30, 0x80, 0xFB});
    f.start(0x8000);
    f.run(500);
    // The program has done CLI but not yet written $220A, so only the missing enable holds the IRQ
    // back.
    f.cpu_write(0x002200, 0x80);
    EXPECT_EQ(f.side_read(0x002301) & 0x80, 0x80) << "the flag is set while disabled";
    f.run(5000);
    EXPECT_EQ(f.sa1->iram[0x001], 0);
    f.cpu_write(0x003100, 1);
    f.run(5000);
    EXPECT_EQ(f.sa1->iram[0x001], 1) << "taken once enabled, once";
    EXPECT_EQ(f.side_read(0x002301) & 0x80, 0);
}

TEST(Sa1Run, ConditionClearedUnderSeiTakesNoIrq) {
    Sa1Fixture f;
    interrupt_handlers(f);
    // SEI; enable; wait for $3100; clear the flag; CLI; count.
    f.program(0x0000, {0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0x78, 0xA9, 0x80, 0x8D, 0x0A, 0x22, 0xAD, 0x00, 0x31, 0xF0,
                       0xFB, 0xA9, 0x80, 0x8D, 0x0B, 0x22, 0x58, 0xEE, 0x00, 0x30, 0x80, 0xFB});
    f.start(0x8000);
    f.run(500);
    f.cpu_write(0x002200, 0x80);
    f.run(2000);
    // Lets the program leave its loop, clear the flag and only then do CLI. The request stood all
    // through the previous run, so a count at $3001 would mean it had been latched instead of read
    // as a level.
    f.cpu_write(0x003100, 1);
    f.run(5000);
    EXPECT_GT(f.sa1->iram[0x000], 0) << "the program went on past CLI";
    EXPECT_EQ(f.sa1->iram[0x001], 0);
}

TEST(Sa1Run, StandingNmiRunsItsHandlerOncePerSetting) {
    Sa1Fixture f;
    interrupt_handlers(f);
    // Enable NMI; count.
    f.program(0x0000, {0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0xA9, 0x10, 0x8D, 0x0A, 0x22, 0xEE, 0x00, 0x30, 0x80, 0xFB});
    f.start(0x8000);
    f.run(500);
    // The NMI handler leaves the flag standing. A level-driven NMI would enter it again after
    // every RTI and starve the main program; an edge-driven one gives a count of exactly 1.
    f.cpu_write(0x002200, 0x10);
    f.run(5000);
    EXPECT_EQ(f.sa1->iram[0x002], 1);
    EXPECT_GT(f.sa1->iram[0x000], 5) << "the main program runs while the flag stands";
    f.cpu_write(0x002200, 0x10);  // set again while still set: no new rise
    f.run(5000);
    EXPECT_EQ(f.sa1->iram[0x002], 1);
    f.side_write(0x00220B, 0x10);  // cleared, as the SA-1 program would
    // The flag was cleared just before, so this write is a new rise and the handler runs a second
    // time.
    f.cpu_write(0x002200, 0x10);
    f.run(5000);
    EXPECT_EQ(f.sa1->iram[0x002], 2);
}

TEST(Sa1Run, IrqLinesToTheSCpu) {
    struct Case {
        // Bit 7 lets the SA-1's request through and bit 5 the conversion's. The table tries each
        // source with its own enable, with the other's, and both enables with no source.
        uint8_t enable;  // $2201
        bool sa1_request, conversion;
        bool line;
    } cases[] = {
        {0x00, true, false, false}, {0x80, true, false, true},  {0x80, false, true, false},
        {0x20, false, true, true},  {0x20, true, false, false}, {0xA0, false, false, false},
    };
    for (const Case& c : cases) {
        // A fresh chip for each case keeps a flag raised in one from reaching the next.
        Sa1Fixture f;
        f.cpu_write(0x002201, c.enable);
        if (c.sa1_request) f.side_write(0x002209, 0x80);
        if (c.conversion) {
            // The order counts: $2230 first sets up the conversion, then the S-CPU's write to
            // $2236 sets it off and raises the flag.
            f.side_write(0x002230, 0xB0);
            f.cpu_write(0x002236, 0x00);
        }
        EXPECT_EQ(sa1_irq_to_cpu(f.sa1), c.line) << (int)c.enable << c.sa1_request << c.conversion;
        f.cpu_write(0x002202, 0xA0);
        EXPECT_FALSE(sa1_irq_to_cpu(f.sa1)) << "$2202 clears both flags";
    }
}

// One master cycle at a time, as the hardware counts.
void reference_tick(Sa1* sa1, uint64_t n) {
    const Sa1Registers& r = sa1->r;
    uint32_t period = r.timer_linear ? 2048 : 1364, lines = r.timer_linear ? 512 : 262;
    for (uint64_t i = 0; i < n; i++) {
        if (++sa1->timer_h >= period) {
            sa1->timer_h = 0;
            sa1->timer_v = (uint16_t)(sa1->timer_v + 1u >= lines ? 0 : sa1->timer_v + 1);
        }
        uint32_t h = sa1->timer_h, v = sa1->timer_v, hc = r.timer_h_compare * 4u;
        bool match = r.timer_h_enable && r.timer_v_enable ? h == hc && v == r.timer_v_compare
                     : r.timer_h_enable                   ? h == hc
                     : r.timer_v_enable                   ? h == 0 && v == r.timer_v_compare
                                                          : false;
        if (match) sa1->r.timer_flag = 1;
    }
}

TEST(Sa1Timer, StretchesMatchTheOneCycleReference) {
    std::mt19937 random(2026);
    Sa1Fixture quick, slow;
    for (int trial = 0; trial < 3000; trial++) {
        // Keeps the two enables (bits 0 and 1) and the linear mode (bit 7).
        uint8_t mode = (uint8_t)(random() & 0x83);
        uint16_t h_compare = (uint16_t)(random() % 600), v_compare = (uint16_t)(random() % 540);
        uint32_t h = random() % 2048, v = random() % 512;
        // A quarter of the trials may span up to three frames, to cover several wraps of V; the
        // rest stay short, around one or two lines.
        uint64_t n = random() % 4 == 0 ? random() % (3 * kFrame) : random() % 3000;
        for (Sa1Fixture* f : {&quick, &slow}) {
            f->side_write(0x002210, mode);
            f->side_write(0x002212, (uint8_t)h_compare);
            f->side_write(0x002213, (uint8_t)(h_compare >> 8));
            f->side_write(0x002214, (uint8_t)v_compare);
            f->side_write(0x002215, (uint8_t)(v_compare >> 8));
            f->sa1->timer_h = h;
            f->sa1->timer_v = (uint16_t)v;
            f->sa1->r.timer_flag = random() % 8 == 0;
        }
        // The loop above draws a separate flag for each chip, so the two can differ. Copying one
        // over makes both start alike; without it a trial could fail with a correct timer.
        slow.sa1->r.timer_flag = quick.sa1->r.timer_flag;
        sa1_timer_tick(quick.sa1, n);
        reference_tick(slow.sa1, n);
        ASSERT_EQ(std::make_tuple(quick.sa1->timer_h, quick.sa1->timer_v, quick.sa1->r.timer_flag),
                  std::make_tuple(slow.sa1->timer_h, slow.sa1->timer_v, slow.sa1->r.timer_flag))
            << "trial " << trial << " mode " << (int)mode << " compares " << h_compare << "/" << v_compare
            << " from " << h << "/" << v << " by " << n;
    }
}

TEST(Sa1Timer, HvMatchFiresOncePerFrameAtItsPlace) {
    Sa1Fixture f;
    // Compare 100 stands for cycle 400, so the first match comes after 5 * 1364 + 400 = 7220
    // cycles.
    f.side_write(0x002212, 100);
    f.side_write(0x002214, 5);
    f.side_write(0x002210, 0x03);
    int fired = 0;
    for (uint64_t cycle = 0; cycle < 3 * kFrame; cycle += 1) {
        sa1_timer_tick(f.sa1, 1);
        if (!f.sa1->r.timer_flag) continue;
        fired++;
        EXPECT_EQ(f.sa1->timer_h, 400u);
        EXPECT_EQ(f.sa1->timer_v, 5u);
        // Bit 6 of $220B clears the timer flag. Left standing, it would be counted again on each
        // following cycle.
        f.side_write(0x00220B, 0x40);
    }
    EXPECT_EQ(fired, 3);
}

TEST(Sa1Timer, TimerIrqReachesTheCore) {
    Sa1Fixture f;
    interrupt_handlers(f);
    // Replaces the handler just installed, so it must come after interrupt_handlers. The timer's
    // flag is bit 6, and the earlier handler clears bit 7, which would leave this IRQ standing.
    f.program(0x0100, {0xEE, 0x01, 0x30, 0xA9, 0x40, 0x8D, 0x0B, 0x22, 0x40});  // clears the timer flag
    // Timer on H 0 of every line (V alone), timer IRQ enabled, CLI, WAI in a loop.
    f.program(0x0000, {0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0xA9, 0x02, 0x8D, 0x10, 0x22, 0xA9, 0x40, 0x8D, 0x0A, 0x22, 0x58,
                       0xCB, 0x80, 0xFD});
    // Set before the start, so the compare is in place when the program turns the timer on. The
    // match falls 3 * 1364 = 4092 cycles into each frame.
    f.side_write(0x002214, 3);
    f.start(0x8000);
    f.run(4 * kFrame);
    EXPECT_EQ(f.sa1->iram[0x001], 4) << "once a frame, on line 3";
}

// One call of the cost hook. In the expected values mode 3 stands for 8-bit accumulator and index
// registers and 0 for 16-bit ones, e is the emulation flag, and cycles are the processor's own,
// not master cycles.
struct CostSample {
    uint8_t processor;
    uint32_t pc;
    uint8_t mode, e;
    uint32_t cycles;
    bool operator==(const CostSample&) const = default;
};
// Global because the hook gets no context argument. Each pass must clear it first.
std::vector<CostSample> g_samples;

void record_sample(uint8_t processor, uint32_t pc, uint8_t mode, uint8_t e, uint32_t cycles) {
    g_samples.push_back({processor, pc, mode, e, cycles});
}

TEST(Sa1Coverage, EachInstructionIsSampledWhileCaptureIsOn) {
    auto saved = g_hooks.coverage.record_cost_sa1;
    g_hooks.coverage.record_cost_sa1 = record_sample;
    // LDA #$FF; STA $222A; CLC; XCE; REP #$30; LDA #$1234; STP
    const std::initializer_list<uint8_t> program = {0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0x18, 0xFB,
                                                    0xC2, 0x30, 0xA9, 0x34, 0x12, 0xDB};
    // Mode and e are those in force before the instruction runs: XCE at $8006 still shows e 1, and
    // REP at $8007 shows e 0 but mode 3. Only the LDA at $8009 sees mode 0, and its 16-bit operand
    // puts STP at $800C.
    const std::vector<CostSample> want = {
        {1, 0x008000, 3, 1, 2}, {1, 0x008002, 3, 1, 4}, {1, 0x008005, 3, 1, 2}, {1, 0x008006, 3, 1, 2},
        {1, 0x008007, 3, 0, 3}, {1, 0x008009, 0, 0, 3}, {1, 0x00800C, 0, 0, 3},
    };
    for (uint32_t on : {1u, 0u}) {
        Sa1Fixture f;
        f.program(0, program);
        g_samples.clear();
        g_coverage_enabled = on;
        f.start(0x8000);
        f.run(200);
        // Switched off before the checks, so an assertion that leaves the test early does not
        // leave capture on for later tests.
        g_coverage_enabled = 0;
        if (on) {
            ASSERT_GE(g_samples.size(), want.size());
            // The run goes on after STP is reached, so samples beyond the seven expected are
            // dropped.
            g_samples.resize(want.size());
            for (size_t i = 0; i < want.size(); i++)
                EXPECT_EQ(g_samples[i], want[i]) << "instruction " << i << " at " << std::hex << g_samples[i].pc;
        } else {
            EXPECT_TRUE(g_samples.empty());
        }
    }
    g_hooks.coverage.record_cost_sa1 = saved;
}

}  // namespace
