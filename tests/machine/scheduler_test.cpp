/*
 * Tests the scheduler that moves a machine's beam (vpos, hpos) through lines and frames and raises
 * vertical blank, HDMA, joypad auto-read and timer IRQ events on the way. The fixture shares a
 * static machine between tests and rebuilds its state before each one, arming two HDMA channels
 * whose side effects act as counters. An Observer takes a baseline of those counters, and its
 * later readings are differences from it, so it has to be created after the machine is prepared.
 * Table-driven cases pin exact cycles, while seeded random tests compare predicted with actual
 * stepping and whole with split spans.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/machine/cpu_state.h"
#include "runtime/machine/dma.h"
#include "runtime/machine/joypad.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_journal.h"

namespace {

// What the scheduler's calls into HDMA and the pads leave in the real units.
// HDMA channel 0 writes one table byte a line to WMDATA, so the WRAM port
// address counts the HDMA lines; channel 1 fetches its table from
// VMDATAHREAD (VMAIN increments after the high byte), so every frame-start
// set-up steps the VRAM address once and the zero it reads ends the table.
// The auto-read marks its results valid; the mark is cleared before each
// step, so one read per step is seen.
constexpr uint16_t kLineTable = 0x8000;      // in bank $7E
// Starts well above the table at $8000, so the few hundred bytes written in a run of a few frames
// do not reach the table and change what later lines transfer.
constexpr uint32_t kLineTarget = 0x10000;  // where WMDATA starts writing

// Leaves the machine as if a frame had just begun with both probe channels running. The set-up
// done here happens before an Observer takes its baseline, so it does not show up in the counts.
void arm_hdma_probes(Snes* snes) {
    for (int i = 0; i < 2; i++) {
        snes->ram[kLineTable + i * 128] = 0xFF;  // repeat, 127 lines
        // Line n of the frame sends byte n + 1: the first block holds 1 to 127 and the second 128
        // to 254. Together they last 254 lines, enough for the 225 lines on which HDMA runs.
        for (int b = 1; b < 128; b++) snes->ram[kLineTable + i * 128 + b] = (uint8_t)(i * 127 + b);
    }
    // A zero line count ends the table; it sits at offset 256, right after two blocks of one
    // header and 127 data bytes.
    snes->ram[kLineTable + 256] = 0x00;
    Dma* dma = snes->dma;
    // Each pair is the low byte of a $43xx register and its value. Channel 0 takes its table from
    // $7E:8000 and writes to $2180; channel 1 takes its table from $00:213A, which is a PPU port
    // and not memory.
    const uint8_t regs[][2] = {{0x00, 0x00}, {0x01, 0x80}, {0x02, kLineTable & 0xFF}, {0x03, kLineTable >> 8},
                               {0x04, 0x7E}, {0x10, 0x00}, {0x11, 0x18}, {0x12, 0x3A},
                               {0x13, 0x21}, {0x14, 0x00}};
    for (const auto& r : regs) dma_write_reg(dma, (uint16_t)(0x4300 | r[0]), r[1]);
    ppu_write_register(snes->ppu, 0x15, 0x80);
    snes->wmdata_addr = kLineTarget;
    // Mask 0x03 selects channels 0 and 1. They must be configured and enabled before the init
    // call, which loads their first table entries.
    dma_enable(dma, 0x03, true);
    dma_hdma_init(dma);  // as at the start of the frame
}

// Events seen since an Observer was created, or the numbers a case expects for them.
struct Counts {
    int hdma_init, hdma_line, auto_reads, flips;
};

// Steps a machine and counts events by their traces. The VRAM address, WRAM port address and flip
// count run on by themselves, so a start value is enough; the auto-read mark is only a flag and
// has to be sampled around each call.
struct Observer {
    Snes* snes;
    uint16_t vram_addr;
    uint32_t wmdata_addr;
    uint32_t flips;
    int auto_reads = 0;

    explicit Observer(Snes* s)
        : snes(s), vram_addr(s->ppu->vram_addr), wmdata_addr(s->wmdata_addr), flips(s->ppu->journal->flip_count) {}
    uint32_t step(uint32_t cycles) {
        snes->joypad.auto_valid = 0;
        uint32_t done = snes_scheduler_step(snes, cycles);
        auto_reads += snes->joypad.auto_valid;
        return done;
    }
    // Same sampling as step(), but through snes_advance, which reports no cycle count. However
    // many reads fall inside one call, it adds at most one.
    void advance(uint32_t cycles) {
        snes->joypad.auto_valid = 0;
        snes_advance(snes, cycles);
        auto_reads += snes->joypad.auto_valid;
    }
    Counts counts() const {
        // The cast keeps the VRAM difference right when the 16-bit address wraps: from 0xFFFF to
        // 0x0000 still counts as 1.
        return {(uint16_t)(snes->ppu->vram_addr - vram_addr), (int)(snes->wmdata_addr - wmdata_addr), auto_reads,
                (int)(snes->ppu->journal->flip_count - flips)};
    }
};

// Machines live for the whole process, as in the program.
Snes* test_machine(int index) {
    // Slot 0 serves the fixture; slot 1 is the second machine for the split comparison. An index
    // above 1 would run past the array.
    static Snes* machines[2] = {};
    if (!machines[index]) machines[index] = snes_create();
    return machines[index];
}

// A machine as just built and reset: a reset keeps the diagnostic counters,
// the clock and the HDMA setting, so those are cleared by hand.
void fresh_machine(Snes* snes) {
    // Clears from pad1 to the end of the struct. The unit pointers lie before pad1 and survive, so
    // the machine keeps the PPU and DMA it was created with.
    memset(&snes->pad1, 0, sizeof(Snes) - offsetof(Snes, pad1));
    snes->wram = snes->ram;
    snes_machine_reset(snes, false);
    // Goes last, so that neither the wipe nor the reset can undo the probes.
    arm_hdma_probes(snes);
}

class Scheduler : public testing::Test {
protected:
    void SetUp() override {
        snes = test_machine(0);
        fresh_machine(snes);
        snes->irq_evaluation_off = false;
        snes->catch_up_off = false;
    }
    void TearDown() override { snes->irq_evaluation_off = false; }

    // Moves the beam without any IRQ, however long the request.
    void step_long(uint64_t cycles) {
        // Requests go out in pieces of at most 1000000 cycles because a step takes a 32-bit count.
        // An early stop fails the assertion, which leaves only this helper; the calling test
        // carries on.
        while (cycles > 0) {
            uint32_t piece = cycles > 1000000 ? 1000000 : (uint32_t)cycles;
            ASSERT_EQ(snes_scheduler_step(snes, piece), piece);
            cycles -= piece;
        }
    }

    Snes* snes = nullptr;
};

// A line is 1364 master cycles, 341 dots of 4 cycles each, so hpos runs from 0 to 1363.
constexpr uint32_t kLine = kMasterCyclesPerLine;

TEST_F(Scheduler, VblankBoundaryEvents) {
    struct Case {
        const char* name;
        std::vector<uint32_t> steps;
        bool auto_joypad;
        bool hdma_by_render;
        uint16_t v, h;
        uint8_t nmi_flag, vblank;
        uint16_t busy;
        Counts counts;
    };
    const Case cases[] = {
        {"one cycle before line 224 ends", {225 * kLine - 1}, true, false, 224, 1363, 0, 0, 0, {0, 225, 0, 0}},
        {"exactly at the end of line 224", {225 * kLine}, true, false, 225, 0, 1, 1, 0, {0, 225, 0, 1}},
        {"the end of line 224 in pieces", {224 * kLine, 1000, 364}, true, false, 225, 0, 1, 1, 0, {0, 225, 0, 1}},
        {"first cycle of line 225 reads the pads", {225 * kLine, 1}, true, false, 225, 1, 1, 1, 4223, {0, 225, 1, 1}},
        {"auto-read off", {225 * kLine, 1}, false, false, 225, 1, 1, 1, 0, {0, 225, 0, 1}},
        {"busy window runs out", {225 * kLine, 4224}, true, false, 228, 132, 1, 1, 0, {0, 225, 1, 1}},
        {"busy window in pieces", {225 * kLine, 1, 2000, 2222}, true, false, 228, 131, 1, 1, 1, {0, 225, 1, 1}},
        {"read once per frame", {225 * kLine, 1, 1, 1363, 1}, true, false, 226, 2, 1, 1, 4224 - 1366, {0, 225, 1, 1}},
        {"whole frame", {262 * kLine}, true, false, 0, 0, 0, 0, 0, {1, 225, 1, 1}},
        {"whole frame, HDMA left to the renderer", {262 * kLine}, true, true, 0, 0, 0, 0, 0, {0, 0, 1, 1}},
        {"two frames", {262 * kLine, 262 * kLine}, true, false, 0, 0, 0, 0, 0, {2, 450, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_machine(snes);
        // Set after fresh_machine, which would wipe them, and before the first step.
        snes->auto_joypad_enabled = c.auto_joypad;
        snes->hdma_by_render = c.hdma_by_render;
        Observer seen(snes);
        // No IRQ is enabled here, so a step has to use up its whole request.
        for (uint32_t s : c.steps) ASSERT_EQ(seen.step(s), s);
        Counts got = seen.counts();
        EXPECT_EQ(snes->vpos, c.v);
        EXPECT_EQ(snes->hpos, c.h);
        EXPECT_EQ(snes->nmi_flag, c.nmi_flag);
        EXPECT_EQ(snes->vblank, c.vblank);
        EXPECT_EQ(snes->auto_joypad_busy, c.busy);
        EXPECT_EQ(got.hdma_init, c.counts.hdma_init);
        EXPECT_EQ(got.hdma_line, c.counts.hdma_line);
        EXPECT_EQ(got.auto_reads, c.counts.auto_reads);
        EXPECT_EQ(got.flips, c.counts.flips);
    }
}

TEST_F(Scheduler, HdmaRunsAtTheHdmaPointOfVisibleLines) {
    snes->hdma_by_render = 0;
    Observer seen(snes);
    ASSERT_EQ(seen.step(1023), 1023u);
    EXPECT_EQ(seen.counts().hdma_line, 0);
    ASSERT_EQ(seen.step(1), 1u);
    EXPECT_EQ(seen.counts().hdma_line, 1);
    EXPECT_EQ(snes->ram[kLineTarget], 1) << "the first table byte went out on line 0";
    ASSERT_EQ(seen.step(340), 340u);
    EXPECT_EQ(seen.counts().hdma_line, 1);
}

TEST_F(Scheduler, TimerIrqPositions) {
    struct Case {
        const char* name;
        bool hirq, virq;
        uint16_t htime, vtime;
        uint32_t request;
        bool fires;
        uint32_t returned;
        uint16_t v, h;
    };
    // The H point is htime * 4, and a firing step also consumes the cycle at that point: htime 100
    // gives 400 and returns 401. A request of exactly 400 stops on the point without firing. Dot
    // 341 would be cycle 1364, which no line has. With V alone the point is cycle 0 of the line
    // and htime is ignored, as the 0x1FF entries show.
    const Case cases[] = {
        {"H 0 fires at once", true, false, 0, 0x1FF, kLine, true, 1, 0, 1},
        {"H 100", true, false, 100, 0x1FF, kLine, true, 401, 0, 401},
        {"H 340 is the last dot", true, false, 340, 0x1FF, kLine, true, 1361, 0, 1361},
        {"H 341 never fires", true, false, 341, 0x1FF, 3 * kLine, false, 3 * kLine, 3, 0},
        {"H 511 never fires", true, false, 511, 0x1FF, 3 * kLine, false, 3 * kLine, 3, 0},
        {"request ends on the point", true, false, 100, 0x1FF, 400, false, 400, 0, 400},
        {"V only fires at dot 0", false, true, 0x1FF, 10, 262 * kLine, true, 10 * kLine + 1, 10, 1},
        {"V only in vertical blank", false, true, 0x1FF, 240, 262 * kLine, true, 240 * kLine + 1, 240, 1},
        {"V only, line 261", false, true, 0x1FF, 261, 262 * kLine, true, 261 * kLine + 1, 261, 1},
        {"V only, line out of range", false, true, 0x1FF, 262, 262 * kLine, false, 262 * kLine, 0, 0},
        {"H and V", true, true, 100, 5, 262 * kLine, true, 5 * kLine + 401, 5, 401},
        {"H and V, H out of range", true, true, 341, 5, 262 * kLine, false, 262 * kLine, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_machine(snes);
        snes->hirq_enabled = c.hirq;
        snes->virq_enabled = c.virq;
        snes->htime = c.htime;
        snes->vtime = c.vtime;
        EXPECT_EQ(snes_scheduler_step(snes, c.request), c.returned);
        EXPECT_EQ(snes->irq_flag, c.fires);
        EXPECT_EQ(snes->irq_count, c.fires ? 1u : 0u);
        EXPECT_EQ(snes->vpos, c.v);
        EXPECT_EQ(snes->hpos, c.h);
        EXPECT_EQ(snes->vblank, c.v >= 225);
    }
}

TEST_F(Scheduler, IrqEvaluationCanBeSwitchedOff) {
    snes->hirq_enabled = 1;
    snes->htime = 10;
    snes_set_irq_evaluation(snes, false);
    EXPECT_EQ(snes_scheduler_step(snes, kLine), kLine);
    EXPECT_EQ(snes->irq_flag, 0);
    snes_set_irq_evaluation(snes, true);
    EXPECT_EQ(snes_scheduler_step(snes, kLine), 41u);
    EXPECT_EQ(snes->irq_flag, 1);
}

// An IRQ inside the auto-read window stops the beam early; the busy window
// must only lose the cycles that actually passed.
TEST_F(Scheduler, IrqInsideAutoReadWindowKeepsBusyFlag) {
    snes->auto_joypad_enabled = 1;
    snes->hirq_enabled = snes->virq_enabled = 1;
    snes->vtime = 225;
    snes->htime = 2;
    Observer seen(snes);
    ASSERT_EQ(seen.step(225 * kLine), 225 * kLine);
    // htime 2 puts the point at cycle 8, so the step ends after 9 cycles although a full line was
    // requested.
    EXPECT_EQ(seen.step(kLine), 9u);
    EXPECT_EQ(snes->irq_flag, 1);
    EXPECT_EQ(seen.counts().auto_reads, 1);
    EXPECT_EQ(snes->auto_joypad_busy, 4224 - 9);
    // The rest of the window runs out on time.
    snes->irq_flag = 0;
    EXPECT_EQ(seen.step(4224 - 10), 4224u - 10);
    EXPECT_EQ(snes->auto_joypad_busy, 1);
    EXPECT_EQ(seen.step(1), 1u);
    EXPECT_EQ(snes->auto_joypad_busy, 0);
    EXPECT_EQ(seen.counts().auto_reads, 1);
}

// A point set behind the beam on the current line is counted as late instead of firing. The key
// combines line and point, so a second step with the same pair adds nothing.
TEST_F(Scheduler, LateIrqIsCountedOncePerLineAndPoint) {
    ASSERT_EQ(snes_scheduler_step(snes, 5 * kLine + 100), 5 * kLine + 100);
    snes->hirq_enabled = snes->virq_enabled = 1;
    snes->vtime = 5;
    snes->htime = 10;  // point 40, already passed
    EXPECT_EQ(snes_scheduler_step(snes, 10), 10u);
    EXPECT_EQ(snes->irq_flag, 0);
    EXPECT_EQ(snes->irq_late_count, 1u);
    EXPECT_EQ(snes->irq_late_key, 5u << 16 | 40u);
    EXPECT_EQ(snes->irq_late_line, 5);
    // Measured from where the beam stood when the step began: 100 - 40.
    EXPECT_EQ(snes->irq_late_by, 60);
    EXPECT_EQ(snes_scheduler_step(snes, 10), 10u);
    EXPECT_EQ(snes->irq_late_count, 1u);
    // The next frame's line 5 fires normally.
    EXPECT_EQ(snes_scheduler_step(snes, 262 * kLine), 262 * kLine - 120 + 41);
    EXPECT_EQ(snes->irq_flag, 1);
    EXPECT_EQ(snes->irq_late_count, 1u);
}

TEST_F(Scheduler, FrameWithoutAnyIrqIsCountedSilent) {
    snes->virq_enabled = 1;
    snes->vtime = 300;
    step_long(262 * kLine);
    EXPECT_EQ(snes->irq_silent_frames, 1u);
    EXPECT_EQ(snes->irq_silent_vtime, 300);
    snes->vtime = 3;
    snes_scheduler_step(snes, 262 * kLine);
    snes->irq_flag = 0;
    step_long(262 * kLine - 3 * kLine - 1);
    EXPECT_EQ(snes->irq_silent_frames, 1u);
    EXPECT_EQ(snes->irq_seen, 0);
}

TEST_F(Scheduler, CyclesToIrq) {
    struct Case {
        const char* name;
        bool hirq, virq, irq_flag;
        uint16_t htime, vtime, v, h;
        uint32_t expected;
    };
    const Case cases[] = {
        {"H before the point", true, false, false, 100, 0, 7, 0, 400},
        {"H on the point", true, false, false, 100, 0, 7, 400, kLine},
        {"H past the point", true, false, false, 100, 0, 7, 500, kLine - 100},
        {"H out of range", true, false, false, 341, 0, 7, 0, 0},
        {"V line ahead", false, true, false, 0, 10, 9, 0, kLine},
        {"V line behind", false, true, false, 0, 10, 11, 0, 261 * kLine},
        {"V on the line past dot 0", false, true, false, 0, 10, 10, 5, 262 * kLine - 5},
        {"V out of range", false, true, false, 0, 262, 0, 0, 0},
        {"H and V same line before", true, true, false, 100, 10, 10, 0, 400},
        {"H and V same line after", true, true, false, 100, 10, 10, 400, 262 * kLine},
        {"H and V line ahead", true, true, false, 100, 10, 8, 1000, 2 * kLine + 400 - 1000},
        {"flag already set", true, false, true, 100, 0, 0, 0, 0},
        {"nothing enabled", false, false, false, 100, 10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snes->hirq_enabled = c.hirq;
        snes->virq_enabled = c.virq;
        snes->irq_flag = c.irq_flag;
        snes->htime = c.htime;
        snes->vtime = c.vtime;
        snes->vpos = c.v;
        snes->hpos = c.h;
        EXPECT_EQ(snes_cycles_to_irq(snes), c.expected);
    }
    EXPECT_EQ(snes_cycles_to_irq(nullptr), 0u);
}

// Stepping the predicted distance lands on the IRQ point without firing;
// one more cycle fires it.
TEST_F(Scheduler, CyclesToIrqMatchesTheStep) {
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i) {
        fresh_machine(snes);
        snes->hirq_enabled = rng() % 2;
        // At least one of the two is always enabled, and both positions below are drawn in range,
        // so a point exists and the distance cannot be zero.
        snes->virq_enabled = !snes->hirq_enabled || rng() % 2;
        snes->htime = rng() % 341;
        snes->vtime = rng() % 262;
        snes->vpos = rng() % 262;
        snes->hpos = rng() % kLine;
        if (snes->hirq_enabled && snes->hpos == snes->htime * 4) continue;  // would fire at once
        uint32_t k = snes_cycles_to_irq(snes);
        ASSERT_GT(k, 0u);
        SCOPED_TRACE(testing::Message() << "h " << snes->hirq_enabled << " v " << snes->virq_enabled << " htime "
                                        << snes->htime << " vtime " << snes->vtime);
        ASSERT_EQ(snes_scheduler_step(snes, k), k);
        ASSERT_EQ(snes->irq_flag, 0);
        // Five cycles are requested, but the step ends after the one that fires.
        ASSERT_EQ(snes_scheduler_step(snes, 5), 1u);
        ASSERT_EQ(snes->irq_flag, 1);
    }
}

TEST_F(Scheduler, CyclesToLine) {
    struct Case {
        uint16_t v, h;
        uint32_t line, expected;
    };
    const Case cases[] = {
        {0, 0, 225, 225 * kLine},        {225, 0, 225, 0},       {225, 1, 225, 262 * kLine - 1},
        {224, 1363, 225, 1},              {230, 0, 225, 257 * kLine}, {0, 0, 262, 0},
        {261, 1363, 0, 1},
    };
    for (const Case& c : cases) {
        snes->vpos = c.v;
        snes->hpos = c.h;
        EXPECT_EQ(snes_cycles_to_line(snes, c.line), c.expected) << c.v << "," << c.h << " to " << c.line;
    }
    EXPECT_EQ(snes_cycles_to_line(nullptr, 225), 0u);
}

// Without IRQs a span gives the same machine whether it is stepped at once
// or in arbitrary pieces.
TEST_F(Scheduler, SplittingDoesNotChangeTheMachine) {
    std::mt19937 rng(1234);
    Snes* whole = snes;
    Snes* split = test_machine(1);
    // The raw comparison covers the struct from nmi_flag on. The DMA unit sits behind a pointer,
    // so its channels are compared separately.
    constexpr size_t kFirst = offsetof(Snes, nmi_flag);
    constexpr size_t kEnd = sizeof(Snes);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        fresh_machine(whole);
        // The copy below does not reach the PPU and DMA units, so both machines need this reset to
        // start with equal ones.
        fresh_machine(split);
        whole->auto_joypad_enabled = rng() % 2;
        whole->hdma_by_render = rng() % 2;
        // Enabled but never reached: the IRQ test itself must not disturb.
        whole->hirq_enabled = rng() % 2;
        // From dot 341 on the point lies outside the line, so the test runs on every line and
        // never fires.
        whole->htime = 341 + rng() % 100;
        whole->vpos = rng() % 262;
        whole->hpos = rng() % kLine;
        whole->clock = 0;
        // Everything but the unit pointers.
        memcpy(&split->pad1, &whole->pad1, sizeof(Snes) - offsetof(Snes, pad1));

        uint32_t n = rng() % (3 * kMasterCyclesPerFrame);
        // The pads are read on the first cycle of line 225 of every frame
        // the span reaches into. A piece is shorter than a frame, so the
        // pieces see each read; the span at once shows only that one came.
        uint64_t start = (uint64_t)whole->vpos * kLine + whole->hpos, read_at = kVblankLine * kLine;
        if (read_at < start) read_at += kMasterCyclesPerFrame;
        int reads = 0;
        // The strict comparison matters because the read needs its cycle to run. From a start of
        // 0, a span of 306900 cycles ends on the point with no read, and 306901 gives one.
        for (; whole->auto_joypad_enabled && read_at < start + n; read_at += kMasterCyclesPerFrame) reads++;
        Observer once(whole);
        once.advance(n);
        Counts at_once = once.counts();

        Observer bits(split);
        uint32_t left = n;
        while (left > 0) {
            // A quarter of the pieces are 0 to 7 cycles long, which puts many cuts close together
            // and also tries empty steps.
            uint32_t piece = rng() % 4 == 0 ? rng() % 8 : rng() % 5000;
            if (piece > left) piece = left;
            bits.advance(piece);
            left -= piece;
        }
        Counts pieces = bits.counts();

        EXPECT_EQ(memcmp((const uint8_t*)whole + kFirst, (const uint8_t*)split + kFirst, kEnd - kFirst), 0);
        EXPECT_EQ(whole->clock, (uint64_t)n);
        EXPECT_EQ(memcmp(whole->dma->channels, split->dma->channels, sizeof whole->dma->channels), 0);
        EXPECT_EQ(at_once.hdma_init, pieces.hdma_init);
        EXPECT_EQ(at_once.hdma_line, pieces.hdma_line);
        // The single call can cover up to three reads but samples the mark once.
        EXPECT_EQ(at_once.auto_reads, reads > 0 ? 1 : 0);
        EXPECT_EQ(pieces.auto_reads, reads);
        EXPECT_EQ(at_once.flips, pieces.flips);
    }
}

// snes_catch_up moves clock and beam together towards a target time. The parts build on each
// other, so the beam position left by one is the start of the next.
TEST_F(Scheduler, CatchUp) {
    snes->clock = 1000;
    snes_catch_up(snes, 1000 + 3 * kLine + 7);
    EXPECT_EQ(snes->clock, 1000u + 3 * kLine + 7);
    EXPECT_EQ(snes->vpos, 3);
    EXPECT_EQ(snes->hpos, 7);

    // Back in time: the clock follows, the beam stays.
    snes_catch_up(snes, 500);
    EXPECT_EQ(snes->clock, 500u);
    EXPECT_EQ(snes->vpos, 3);
    EXPECT_EQ(snes->hpos, 7);

    // Across an IRQ point: stops one cycle past it, below the target.
    snes->hirq_enabled = 1;
    snes->htime = 100;
    snes_catch_up(snes, 500 + kLine);
    EXPECT_EQ(snes->irq_flag, 1);
    // The beam was at cycle 7 and the point is at 400, so 394 cycles pass and the clock stops at
    // 894, short of the target 1864.
    EXPECT_EQ(snes->clock, 500u + 401 - 7);
    EXPECT_EQ(snes->hpos, 401);

    // Turned off: nothing moves.
    snes->catch_up_off = true;
    // The target lies behind the clock, so this also shows that the clock no longer follows
    // backwards.
    snes_catch_up(snes, 10);
    EXPECT_EQ(snes->clock, 500u + 401 - 7);
    snes->catch_up_off = false;
}

TEST_F(Scheduler, CatchUpBeyond32BitSpans) {
    snes->clock = 0;
    uint64_t target = 5000000000ull + 3;
    snes_catch_up(snes, target);
    EXPECT_EQ(snes->clock, target);
    uint64_t in_frame = target % kMasterCyclesPerFrame;
    EXPECT_EQ(snes->vpos, in_frame / kLine);
    EXPECT_EQ(snes->hpos, in_frame % kLine);
}

TEST_F(Scheduler, ChargeCyclesMovesTheCpuClockAndCatchesUp) {
    snes->cpu_state.master_clock = 2000;
    snes->clock = 2000;
    snes_set_cycle_charge(snes, snes_charge_cycles);
    snes->cycle_charge(snes, 1500);
    EXPECT_EQ(snes->cpu_state.master_clock, 3500u);
    EXPECT_EQ(snes->clock, 3500u);
    EXPECT_EQ(snes->vpos, 1);
    EXPECT_EQ(snes->hpos, 1500 - kLine);
    // The machine is shared with other tests, so the callback is removed again.
    snes_set_cycle_charge(snes, nullptr);
}

}  // namespace
