// The main CPU's side of the SuperFX: the register window, the views of
// GSU RAM and ROM while the GSU runs, the catch-up and its budget, the run
// history and the state block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/common/state_stream.h"
#include "runtime/coproc/gsu_run_history.h"
#include "tests/coproc/gsu_rig.h"

namespace {

// The field and the window are checked apart because they often differ: CFGR written with $FF
// holds $A0, yet its address reads 0.
struct RegisterCase {
    const char* what;
    uint16_t address;
    uint8_t value;
    uint8_t read_back;                   // what the window then reads there
    uint32_t (*field)(const Gsu*);        // the record's field after the write
    uint32_t field_value;
};

TEST(GsuRegisters, WritesReachTheirFieldsAndReadsAnswerByTheTable) {
    // A byte write changes only its own half of a 16-bit register, so $34 at $3001 gives R0 =
    // $3400. The R14 row reports the timer only while kSfrRomRead is set, so its 6 proves both the
    // flag and the timer.
    const RegisterCase cases[] = {
        {"R0 low", 0x3000, 0x12, 0x12, [](const Gsu* g) -> uint32_t { return g->r[0]; }, 0x0012},
        {"R0 high", 0x3001, 0x34, 0x34, [](const Gsu* g) -> uint32_t { return g->r[0]; }, 0x3400},
        {"R7 high", 0x300F, 0xAB, 0xAB, [](const Gsu* g) -> uint32_t { return g->r[7]; }, 0xAB00},
        {"R14 starts a ROM read", 0x301C, 0x00, 0x00,
         [](const Gsu* g) -> uint32_t { return (g->sfr & kSfrRomRead) ? g->rom_timer : 0; }, 6},
        {"SFR high", 0x3031, 0x12, 0x12, [](const Gsu* g) -> uint32_t { return g->sfr; }, 0x1200},
        {"BRAMR keeps bit 0", 0x3033, 0xFF, 0x00, [](const Gsu* g) -> uint32_t { return g->bramr; }, 1},
        {"PBR keeps 7 bits", 0x3034, 0xFF, 0x7F, [](const Gsu* g) -> uint32_t { return g->pbr; }, 0x7F},
        {"ROMBR reads as set by ROMB only", 0x3036, 0xFF, 0x00, [](const Gsu* g) -> uint32_t { return g->rombr; }, 0},
        {"CFGR keeps bits 5 and 7", 0x3037, 0xFF, 0x00, [](const Gsu* g) -> uint32_t { return g->cfgr; }, 0xA0},
        {"SCBR", 0x3038, 0x5A, 0x00, [](const Gsu* g) -> uint32_t { return g->scbr; }, 0x5A},
        {"CLSR keeps bit 0", 0x3039, 0xFF, 0x00, [](const Gsu* g) -> uint32_t { return g->clsr; }, 1},
        {"SCMR keeps 6 bits", 0x303A, 0xFF, 0x00, [](const Gsu* g) -> uint32_t { return g->scmr; }, 0x3F},
        {"VCR reads 4", 0x303B, 0xFF, 0x04, [](const Gsu* g) -> uint32_t { return g->vcr; }, 4},
        {"RAMBR reads as set by RAMB only", 0x303C, 0xFF, 0x00, [](const Gsu* g) -> uint32_t { return g->rambr; }, 0},
        {"unused addresses read 0", 0x3020, 0xFF, 0x00, [](const Gsu* g) -> uint32_t { return g->sfr; }, 0},
    };
    for (const RegisterCase& c : cases) {
        // A new rig for each row keeps one write from leaking into the next check.
        GsuRig rig;
        gsu_write_register(rig.gsu, c.address, c.value);
        // The field is checked before the window is read, because a read can change the record:
        // reading $3031 clears the IRQ.
        EXPECT_EQ(c.field(rig.gsu), c.field_value) << c.what;
        EXPECT_EQ(gsu_read_register(rig.gsu, c.address), c.read_back) << c.what;
    }
}

TEST(GsuRegisters, ReadingSfrHighClearsTheIrqReadingSfrLowDoesNot) {
    GsuRig rig;
    rig.load({0x00, 0x01});
    rig.start();
    ASSERT_TRUE(rig.run_to_stop());
    ASSERT_TRUE(gsu_irq_pending(rig.gsu));
    gsu_read_register(rig.gsu, 0x3030);
    EXPECT_TRUE(gsu_irq_pending(rig.gsu));
    // The read returns the byte as it stood and clears the IRQ afterwards, so this one still shows
    // bit 7 and the next one shows 0.
    EXPECT_EQ(gsu_read_register(rig.gsu, 0x3031) & 0x80, 0x80);
    EXPECT_FALSE(gsu_irq_pending(rig.gsu));
    EXPECT_EQ(gsu_read_register(rig.gsu, 0x3031) & 0x80, 0);
}

TEST(GsuRegisters, MaskedStopRaisesNoIrq) {
    GsuRig rig;
    // Bit 7 of CFGR masks the IRQ. It is set before the start so that the mask is in place when
    // STOP runs.
    gsu_write_register(rig.gsu, 0x3037, 0x80);
    rig.load({0x00, 0x01});
    rig.start();
    ASSERT_TRUE(rig.run_to_stop());
    EXPECT_FALSE(gsu_irq_pending(rig.gsu));
    EXPECT_EQ(rig.gsu->sfr & kSfrIrq, 0);
}

TEST(GsuRegisters, CacheWindowShowsTheCodeAtTheAddressesItCaches) {
    GsuRig rig;
    // Fifteen of the line's sixteen bytes, $40 to $4E. The write to $310F below completes the line
    // and makes it valid.
    for (uint16_t i = 0; i < 15; i++) gsu_write_register(rig.gsu, (uint16_t)(0x3100 + i), (uint8_t)(0x40 + i));
    EXPECT_EQ(rig.gsu->line_valid[0], 0) << "a line is loaded only with its last byte";
    gsu_write_register(rig.gsu, 0x310F, 0x4F);
    EXPECT_EQ(rig.gsu->line_valid[0], 1);
    EXPECT_EQ(gsu_read_register(rig.gsu, 0x3105), 0x45);
    // With the base at $8120, GSU address $8120 is cache byte 0 and shows at
    // $3100 + ($8120 & $1FF).
    rig.gsu->cbr = 0x8120;
    EXPECT_EQ(gsu_read_register(rig.gsu, 0x3220), 0x40);
    gsu_write_register(rig.gsu, 0x322F, 0x99);
    EXPECT_EQ(rig.gsu->cache[0x0F], 0x99);
}

TEST(GsuRegisters, ClearingGoFromTheCpuEmptiesTheCacheAndClosesTheRun) {
    GsuRig rig;
    rig.load({0x02, 0x05, 0xFE, 0x01});  // CACHE, then BRA to itself forever
    rig.start();
    // Enough time for CACHE to run and set the base. The two checks below make sure there is a
    // running program and a nonzero base for the write to clear.
    rig.grant(2000);
    ASSERT_TRUE(rig.gsu->sfr & kSfrGo);
    ASSERT_NE(rig.gsu->cbr, 0);
    // Writing 0 to SFR's low byte clears GO, which ends the run without a STOP.
    gsu_write_register(rig.gsu, 0x3030, 0x00);
    EXPECT_EQ(rig.gsu->cbr, 0);
    for (uint8_t v : rig.gsu->line_valid) EXPECT_EQ(v, 0);
    GsuRunRecord row;
    ASSERT_EQ(gsu_export_run_history(&row, 1), 1);
    // The budget is time granted but not yet spent, so the run ended that much before the stamp:
    // stamp 2000 with budget 3 gives 1997. A negative budget means the last step overran the
    // grant, and counts as 0 here.
    EXPECT_EQ(row.stop_master, gsu_stamp(rig.gsu) - (uint64_t)std::max<int64_t>(rig.gsu->budget, 0));
}

TEST(GsuCpuView, RomShowsTheVectorPatternAndRamOpenBusWhileTheGsuOwnsThem) {
    GsuRig rig;
    rig.rom[0x7FEA] = 0x11;
    rig.ram[0x0042] = 0x22;
    EXPECT_EQ(gsu_cpu_rom_read(rig.gsu, 0x7FEA, 0xEE), 0x11);
    EXPECT_EQ(gsu_cpu_ram_read(rig.gsu, 0x0042, 0xEE), 0x22);
    rig.load({0x05, 0xFE, 0x01});  // BRA to itself
    // The two bits alone hide nothing. The CPU loses its view once GO is set as well, which
    // happens in the start below.
    gsu_write_register(rig.gsu, 0x303A, 0x18);  // RON and RAN
    rig.start();
    const struct {
        uint32_t offset;
        uint8_t value;
    } pattern[] = {{0xFFEA, 8}, {0xFFEE, 12}, {0xFFE4, 4}, {0xFFEB, 1}, {0xFFE6, 0}, {0x7FFC, 0}};
    // The result follows the low bits of the offset and not the ROM's contents: $FFEA gives 8 and
    // the odd $FFEB gives 1.
    for (const auto& p : pattern) EXPECT_EQ(gsu_cpu_rom_read(rig.gsu, p.offset, 0xEE), p.value) << std::hex << p.offset;
    // The last argument is the open-bus value, handed back when the GSU owns the RAM.
    EXPECT_EQ(gsu_cpu_ram_read(rig.gsu, 0x0042, 0xEE), 0xEE);
    gsu_cpu_ram_write(rig.gsu, 0x0042, 0x33);
    EXPECT_EQ(rig.ram[0x0042], 0x33) << "writes always land";
    // Clearing RON and RAN returns both views at once, although the GSU program is still looping.
    // The RAM read then shows the $33 written while the view was closed.
    gsu_write_register(rig.gsu, 0x303A, 0x00);
    EXPECT_EQ(gsu_cpu_rom_read(rig.gsu, 0x7FEA, 0xEE), 0x11);
    EXPECT_EQ(gsu_cpu_ram_read(rig.gsu, 0x0042, 0xEE), 0x33);
}

TEST(GsuCatchUp, AGrantBelowAStepRunsNothingAndIsKept) {
    GsuRig rig;
    rig.load({0xD1, 0xD1, 0x00, 0x01});
    rig.start();
    // Five cycles are less than the first step needs, so they stay in the budget. One more makes
    // 6, which is enough only because the five were kept.
    rig.grant(5);
    EXPECT_EQ(rig.gsu->steps, 0u);
    EXPECT_EQ(rig.gsu->budget, 5);
    rig.grant(1);
    EXPECT_GE(rig.gsu->steps, 1u);
}

TEST(GsuCatchUp, TimeGoingBackwardsDropsTheBudgetAndMovesTheStamp) {
    GsuRig rig;
    gsu_rebase_clock(rig.gsu, 1000);
    gsu_catch_up(rig.gsu, 1003);
    EXPECT_EQ(rig.gsu->budget, 3);
    // The clock goes from 1003 back to 900. The stamp follows it and the 3 cycles held are lost,
    // so the move to 905 grants exactly 5.
    gsu_catch_up(rig.gsu, 900);
    EXPECT_EQ(gsu_stamp(rig.gsu), 900u);
    EXPECT_EQ(rig.gsu->budget, 0);
    gsu_catch_up(rig.gsu, 905);
    EXPECT_EQ(rig.gsu->budget, 5) << "the next grant counts from the moved stamp";
}

TEST(GsuCatchUp, AnIdleChipFinishesItsBuffersAndDropsTheRest) {
    GsuRig rig;
    // STW then STOP: the high byte is still in the write buffer at STOP.
    rig.load({0xF0, 0x34, 0x12, 0x31, 0x00, 0x01});
    rig.start();
    while (rig.gsu->sfr & kSfrGo) rig.grant(1);
    // One-cycle grants leave the loop as soon as GO clears, with almost no spare time, so the
    // second byte of the store can still be pending here.
    uint64_t steps = rig.gsu->steps;
    rig.grant(1000000);
    EXPECT_EQ(rig.gsu->steps, steps) << "idle time runs no steps";
    EXPECT_EQ(rig.gsu->budget, 0);
    EXPECT_EQ(rig.gsu->ram_timer, 0u);
    // R0 holds $1234 and is stored low byte first. The high byte arrives only if the idle chip
    // drains its write buffer.
    EXPECT_EQ(rig.ram[0], 0x34);
    EXPECT_EQ(rig.ram[1], 0x12);
}

// A program that touches every timed path: the cache, ROM buffer reads,
// RAM writes, multiplies and plots.
const std::vector<uint8_t> kBusyProgram = {
    0x02,                    // CACHE
    0xFC, 0x40, 0x00,        // IWT R12,#64
    0xF3, 0x00, 0x10,        // IWT R3,#$1000
    0xFE, 0x00, 0x90,        // IWT R14,#$9000
    0x2F, 0x1D,              // MOVE R13,R15 (the loop start)
    0xEF,                    // GETB
    0xDE,                    // INC R14
    0x3E, 0x83,              // MULT #3
    0x33,                    // STW (R3)
    0xD3,                    // INC R3
    0x4E,                    // COLOR
    0x4C,                    // PLOT
    0x3C,                    // LOOP
    0xD3,                    // INC R3 (after the branch)
    0x00, 0x01,              // STOP
};

// What one run leaves behind: R0 to R15 followed by SFR, the whole RAM, and the run's start and
// stop in master time.
struct SliceResult {
    std::vector<uint16_t> registers;
    std::vector<uint8_t> ram;
    uint64_t start, stop;
};

SliceResult run_in_slices(uint64_t slice) {
    GsuRig rig;
    // Fills the bytes GETB reads: R14 starts at $9000, which is ROM offset $1000. Neighbouring
    // values differ, so a read from the wrong address would show in the plotted colours.
    for (uint32_t i = 0; i < 0x100; i++) rig.rom[0x1000 + i] = (uint8_t)(i * 7 + 1);
    std::copy(kBusyProgram.begin(), kBusyProgram.end(), rig.rom.begin());
    gsu_write_register(rig.gsu, 0x303A, 0x01);  // 4 bits per pixel
    gsu_write_register(rig.gsu, 0x3038, 0x10);  // screen at $4000
    // Every run starts at the same stamp, which lets start and stop times be compared between
    // slice sizes.
    gsu_rebase_clock(rig.gsu, 1000);
    rig.start();
    // The last grant is cut to end exactly on the target, so each slice size hands out the same
    // total. Slices of 7 make 28571 full grants and a last one of 3.
    const uint64_t target = 1000 + 200000;
    while (gsu_stamp(rig.gsu) < target) rig.grant(std::min<uint64_t>(slice, target - gsu_stamp(rig.gsu)));
    // The program must have finished, or the runs would be compared at different points of their
    // work.
    EXPECT_FALSE(rig.gsu->sfr & kSfrGo) << "slice " << slice;
    SliceResult r;
    r.registers.assign(rig.gsu->r, rig.gsu->r + 16);
    r.registers.push_back(rig.gsu->sfr);
    r.ram = rig.ram;
    GsuRunRecord row;
    // The newest row belongs to this rig, since its start was the last one made.
    gsu_export_run_history(&row, 1);
    r.start = row.start_master;
    r.stop = row.stop_master;
    return r;
}

TEST(GsuCatchUp, SlicingTheGrantChangesNothingButTheStopTimeWithinAStep) {
    // The dearest step of the program: a cache-line fill and a part-row
    // flush of four planes at the slow clock.
    const uint64_t kDearestStep = 96 + 8 * 6;
    // This slice exceeds the 200000 cycles handed out, so the whole time goes in as a single
    // grant.
    SliceResult whole = run_in_slices(357368);
    // A stop of 0 means the run is still open, and the gaps below would then measure nothing.
    ASSERT_NE(whole.stop, 0u);
    // The sizes lie below, at and just above the 6 cycles of a slow memory access, with one far
    // larger.
    for (uint64_t slice : {1, 5, 6, 7, 1000}) {
        SliceResult r = run_in_slices(slice);
        EXPECT_EQ(r.registers, whole.registers) << "slice " << slice;
        EXPECT_TRUE(r.ram == whole.ram) << "slice " << slice;
        EXPECT_EQ(r.start, whole.start) << "slice " << slice;
        // The times are unsigned, so the smaller is taken from the larger; the other way round
        // would wrap. The limit is 96 + 48 = 144 cycles.
        uint64_t gap = r.stop > whole.stop ? r.stop - whole.stop : whole.stop - r.stop;
        EXPECT_LE(gap, kDearestStep) << "slice " << slice;
    }
}

TEST(GsuRunHistory, EveryStartOpensARowAndOnlyTheNewestCloses) {
    GsuRig rig;
    rig.load({0xD1, 0x00, 0x01});
    // The history is global and other tests add to it, so only the growth of the count is checked.
    uint32_t before = g_gsu_run_history.count;
    gsu_rebase_clock(rig.gsu, 5000);
    rig.start();
    // A second start without a stop in between opens another row. From then on the first one is no
    // longer the newest and can't be closed.
    rig.start();
    EXPECT_EQ(g_gsu_run_history.count, before + 2);
    GsuRunRecord rows[2];
    ASSERT_EQ(gsu_export_run_history(rows, 2), 2);
    EXPECT_EQ(rows[1].stop_master, 0u) << "an open run exports with stop 0";
    EXPECT_EQ(rows[1].start_master, 5000u);
    EXPECT_EQ(rows[1].start_pc, 0x008000u);
    ASSERT_TRUE(rig.run_to_stop());
    ASSERT_EQ(gsu_export_run_history(rows, 2), 2);
    EXPECT_EQ(rows[0].stop_master, 0u) << "the older row stays open";
    EXPECT_GT(rows[1].stop_master, rows[1].start_master);
}

TEST(GsuRunHistory, AnotherRecordsStopLeavesTheRowOpen) {
    GsuRig first, second;
    first.load({0x05, 0xFE, 0x01});
    second.load({0x00, 0x01});
    // The order matters: second starts first, so the newest row belongs to the other rig when
    // second stops. That stop must not close a row it did not open.
    second.start();
    first.start();
    ASSERT_TRUE(second.run_to_stop());
    GsuRunRecord row;
    ASSERT_EQ(gsu_export_run_history(&row, 1), 1);
    EXPECT_EQ(row.stop_master, 0u);
}

TEST(GsuRunHistory, TheExportHoldsTheNewestRowsOldestFirst) {
    GsuRig rig;
    // Each write to $301F starts a run at the address just written, so run i has start_pc i.
    for (uint32_t i = 0; i < 5000; i++) {
        gsu_write_register(rig.gsu, 0x301E, (uint8_t)i);
        gsu_write_register(rig.gsu, 0x301F, (uint8_t)(i >> 8));
    }
    std::vector<GsuRunRecord> rows(5000);
    // The count returned is what was available, not what was asked for. Of runs 0 to 4999 the last
    // 4096 remain, so the first row is run 904.
    ASSERT_EQ(gsu_export_run_history(rows.data(), 5000), kGsuRunHistoryRows);
    for (int i = 0; i < kGsuRunHistoryRows; i++) ASSERT_EQ(rows[i].start_pc, (uint32_t)(5000 - 4096 + i)) << i;
    // A smaller request gets the newest rows, here runs 4997 to 4999, still oldest first.
    EXPECT_EQ(gsu_export_run_history(rows.data(), 3), 3);
    EXPECT_EQ(rows[2].start_pc, 4999u);
    EXPECT_EQ(gsu_export_run_history(rows.data(), -1), 0);
}

std::vector<uint8_t> save_block(Gsu* gsu) {
    // The block has a fixed size of 696 bytes, and the position check below makes sure that the
    // serializer fills it exactly.
    std::vector<uint8_t> block(696);
    StateStream out = state_stream_memory(block.data(), block.size(), true);
    gsu_serialize(gsu, &out, 0);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.pos, 696u);
    return block;
}

// The block is taken by value, so loading works on a private copy and the caller's bytes stay as
// they were.
bool load_block(Gsu* gsu, std::vector<uint8_t> block) {
    StateStream in = state_stream_memory(block.data(), block.size(), false);
    gsu_serialize(gsu, &in, 0);
    return !in.error;
}

TEST(GsuState, TheBlockRoundTripsMidRun) {
    GsuRig rig, copy;
    for (uint32_t i = 0; i < 0x100; i++) rig.rom[0x1000 + i] = (uint8_t)(i * 7 + 1);
    std::copy(kBusyProgram.begin(), kBusyProgram.end(), rig.rom.begin());
    rig.start();
    rig.grant(501);
    ASSERT_TRUE(rig.gsu->sfr & kSfrGo);
    std::vector<uint8_t> block = save_block(rig.gsu);
    ASSERT_TRUE(load_block(copy.gsu, block));
    // Saving the copy again compares every field the block carries at once, without naming them
    // here.
    EXPECT_EQ(save_block(copy.gsu), block);
}

// The bytes overwrite a saved block at the offset, and the field is then read from the record that
// loaded it.
struct CorruptCase {
    const char* what;
    uint32_t offset;
    std::vector<uint8_t> bytes;
    uint32_t (*field)(const Gsu*);
    uint32_t expected;
};

TEST(GsuState, ALoadedBlockIsCutToEveryFieldsWidth) {
    // Values are cut to a range, not refused. The budget ends up between -4096 and 357368; the
    // last row negates it so that the lower bound can be compared as an unsigned 4096.
    const CorruptCase cases[] = {
        {"PBR", 66, {0xFF}, [](const Gsu* g) -> uint32_t { return g->pbr; }, 0x7F},
        {"ROMBR", 67, {0xFF}, [](const Gsu* g) -> uint32_t { return g->rombr; }, 0x7F},
        {"RAMBR", 68, {0xFF}, [](const Gsu* g) -> uint32_t { return g->rambr; }, 1},
        {"CBR", 70, {0xFF, 0xFF}, [](const Gsu* g) -> uint32_t { return g->cbr; }, 0xFFF0},
        {"SCMR", 73, {0xFF}, [](const Gsu* g) -> uint32_t { return g->scmr; }, 0x3F},
        {"POR", 75, {0xFF}, [](const Gsu* g) -> uint32_t { return g->por; }, 0x1F},
        {"CFGR", 78, {0xFF}, [](const Gsu* g) -> uint32_t { return g->cfgr; }, 0xA0},
        {"CLSR", 79, {0xFF}, [](const Gsu* g) -> uint32_t { return g->clsr; }, 1},
        {"Sreg", 84, {0xFF}, [](const Gsu* g) -> uint32_t { return g->sreg; }, 0x0F},
        {"Dreg", 85, {0xFF}, [](const Gsu* g) -> uint32_t { return g->dreg; }, 0x0F},
        {"ROM buffer timer", 88, {0xFF, 0xFF, 0xFF, 0xFF}, [](const Gsu* g) -> uint32_t { return g->rom_timer; }, 6},
        {"RAM buffer timer", 96, {0xFF, 0xFF, 0xFF, 0x7F}, [](const Gsu* g) -> uint32_t { return g->ram_timer; }, 6},
        {"IRQ line", 688, {0x80}, [](const Gsu* g) -> uint32_t { return g->irq_line; }, 1},
        {"budget far ahead", 680, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
         [](const Gsu* g) -> uint32_t { return (uint32_t)g->budget; }, 357368},
        {"budget far behind", 680, {0, 0, 0, 0, 0, 0, 0, 0x80},
         [](const Gsu* g) -> uint32_t { return (uint32_t)-g->budget; }, 4096},
    };
    for (const CorruptCase& c : cases) {
        GsuRig rig;
        // Starting from a valid block leaves the overwritten bytes as the only bad data.
        std::vector<uint8_t> block = save_block(rig.gsu);
        std::copy(c.bytes.begin(), c.bytes.end(), block.begin() + c.offset);
        ASSERT_TRUE(load_block(rig.gsu, block)) << c.what;
        EXPECT_EQ(c.field(rig.gsu), c.expected) << c.what;
    }
}

TEST(GsuState, AShortBlockChangesNothing) {
    GsuRig rig;
    rig.gsu->r[3] = 0x1234;
    // A hundred bytes reach past PBR at offset 66, so many fields could be read before the data
    // runs out. The record must change only after the whole block has been read.
    std::vector<uint8_t> block(100, 0xFF);
    EXPECT_FALSE(load_block(rig.gsu, block));
    EXPECT_EQ(rig.gsu->r[3], 0x1234);
}

}  // namespace
