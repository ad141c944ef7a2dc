// The capture's tables at their limits: cost cells, discovery sites and
// RAM routines, and the observation of a call without generated code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/common/fnv1a.h"
#include "runtime/common/frame_count.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "tests/diagnostics/coverage_fixture.h"

namespace {

using CoverageTablesTest = CoverageCase;

const CoverageTables& tables() { return g_coverage.tables; }

// Searches every cell in turn instead of repeating the table's own hash, so a sample is found
// wherever it was put and its slot can be checked separately. Null means no table has been
// allocated or no used cell matches all four key fields.
const CoverageCostSample* find_cost(uint8_t processor, uint32_t pc24, uint8_t mx, uint8_t e) {
    for (uint32_t i = 0; tables().costs && i < kCoverageCostCells; i++) {
        const CoverageCostSample& c = tables().costs[i];
        if (c.used && c.processor == processor && c.pc24 == pc24 && c.mx == mx && c.emulation == e) return &c;
    }
    return nullptr;
}

TEST_F(CoverageTablesTest, NothingIsRecordedWhileCaptureIsOff) {
    coverage_record_cost(0x8000, 3, 0, 2);
    coverage_record_cost_sa1(1, 0x8000, 3, 0, 2);
    EXPECT_EQ(coverage_record_discovery(0x8000, 0x9000, 0, 3, 1), -1);
    coverage_capture_ram_routine(0x7E2000, 0x8000, 0);
    coverage_note_gap(0x8000, 0x7E2000, 0, 3);
    EXPECT_EQ(tables().costs, nullptr);
    EXPECT_EQ(tables().site_index, nullptr);
    EXPECT_EQ(tables().site_count, 0);
    EXPECT_EQ(tables().ram_routine_count, 0);
    EXPECT_EQ(tables().site_overflow + tables().dropped_costs + tables().ram_routine_overflow, 0u);
}

// Processor, pc24, mx and the E flag together form the key, so the four samples on $00:8000 end in
// three cells. The first two share one: 2 instructions and 3 + 5 = 8 cycles.
TEST_F(CoverageTablesTest, CostCellsCountAndAFullRunDropsTheSample) {
    capture_on();
    coverage_record_cost(0x008000, 2, 0, 3);
    coverage_record_cost(0x008000, 2, 0, 5);
    coverage_record_cost(0x008000, 2, 1, 4);  // another key: the E flag
    coverage_record_cost_sa1(1, 0x008000, 2, 0, 7);
    const CoverageCostSample* main = find_cost(0, 0x008000, 2, 0);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->interpreted_instructions, 2u);
    EXPECT_EQ(main->guest_cycles, 8u);
    // Pins the first slot: 34 minus pc24 * 34383 in wrapping 32-bit arithmetic, cut to the table
    // by a mask that needs a power-of-two size. A new hash means changing this line and the
    // colliding addresses below.
    EXPECT_EQ((main - tables().costs), (2 * 17 + 0 - 0x008000u * 34383u) & (kCoverageCostCells - 1));
    ASSERT_NE(find_cost(0, 0x008000, 2, 1), nullptr);
    const CoverageCostSample* sa1 = find_cost(1, 0x008000, 2, 0);
    ASSERT_NE(sa1, nullptr);
    EXPECT_EQ(sa1->guest_cycles, 7u);

    // pc24 values 0x20000 apart share their first slot: 32 of them fill the
    // run, the 33rd finds no cell.
    for (uint32_t k = 0; k < 33; k++) coverage_record_cost(0x00C000 + k * 0x20000, 0, 0, 1);
    // The addresses collide because 34383 * k * 0x20000 is a multiple of 2^17, which the mask
    // removes. k = 0 to 31 take the 32 cells; k = 32 is dropped and counted, and the cell of k =
    // 31 stays.
    EXPECT_EQ(tables().dropped_costs, 1u);
    EXPECT_NE(find_cost(0, 0x00C000 + 31 * 0x20000, 0, 0), nullptr);
    EXPECT_EQ(find_cost(0, 0x00C000 + 32 * 0x20000, 0, 0), nullptr);
    coverage_record_cost(0x00C000 + 31 * 0x20000, 0, 0, 1);  // the 32nd still counts
    EXPECT_EQ(find_cost(0, 0x00C000 + 31 * 0x20000, 0, 0)->interpreted_instructions, 2u);
    EXPECT_EQ(tables().dropped_costs, 1u);

    // A new identity drops the cost table.
    coverage_set_identity(kTestRomSha, "main", "", "lorom");
    EXPECT_EQ(tables().costs, nullptr);
    EXPECT_EQ(tables().dropped_costs, 0u);
}

// Answers for one pair only, target 0x9000 with mxe 1. The null it gives otherwise makes the
// recorder keep its default reason, as site 3 with mxe 5 shows.
const char* reason_of(uint32_t target, int mxe) { return target == 0x9000 && mxe == 1 ? "missing_entry" : nullptr; }

TEST_F(CoverageTablesTest, SitesAreKeyedByAllFourFieldsUpToTheLimit) {
    capture_on();
    g_frame_counter = 17;
    int32_t first = coverage_record_discovery(0x8000, 0x9000, 1, 3, 1);
    EXPECT_EQ(first, 0);
    EXPECT_STREQ(coverage_site(first)->fallback_reason, "exact_entry_unavailable") << "no callback";
    coverage_set_reason_callback(reason_of);
    EXPECT_EQ(coverage_record_discovery(0x8000, 0x9000, 1, 3, 1), first);
    // Each call changes one key field: site, target, mxe, then kind. A braced list is evaluated
    // left to right, so the new sites are numbered 1 to 4 in this order.
    const int32_t others[] = {coverage_record_discovery(0x8001, 0x9000, 1, 3, 1),
                              coverage_record_discovery(0x8000, 0x9001, 1, 3, 1),
                              coverage_record_discovery(0x8000, 0x9000, 5, 3, 1),
                              coverage_record_discovery(0x8000, 0x9000, 1, 4, 1)};
    for (int i = 0; i < 4; i++) EXPECT_EQ(others[i], i + 1);
    const CoverageSite* s = coverage_site(first);
    EXPECT_EQ(s->first_frame, 17);
    EXPECT_EQ(s->last_frame, 17);
    EXPECT_EQ(s->observed_hits, 0u) << "the caller counts the observation";
    EXPECT_STREQ(coverage_site(4)->fallback_reason, "missing_entry");
    EXPECT_STREQ(coverage_site(3)->fallback_reason, "exact_entry_unavailable");
    EXPECT_EQ(coverage_site(5), nullptr);
    EXPECT_EQ(coverage_site(-1), nullptr);

    // Five sites exist, so i starts at 5 and equals the number the next new site gets. 0x10000 + i
    // never repeats, which makes every call a new key until the table is full.
    for (uint32_t i = 5; i < (uint32_t)kCoverageMaxSites; i++)
        ASSERT_EQ(coverage_record_discovery(0x10000 + i, 0x20000 + i * 3, (uint8_t)(i & 7), 3, 1), (int32_t)i);
    EXPECT_EQ(tables().site_count, kCoverageMaxSites);
    EXPECT_EQ(tables().site_capacity, kCoverageMaxSites);
    EXPECT_EQ(coverage_record_discovery(0x7E0000, 0x7E0000, 0, 4, 1), -1) << "the 65,537th site";
    EXPECT_EQ(tables().site_overflow, 1u);
    EXPECT_EQ(coverage_record_discovery(0x8000, 0x9000, 1, 3, 1), first) << "known sites are still found";
    EXPECT_EQ(coverage_record_discovery(0x10000 + 4000, 0x20000 + 4000 * 3, 4000 & 7, 3, 1), 4000);

    // Site numbers hold only until a reset; afterwards the same key is entered anew, starting from
    // 0.
    coverage_reset_tables();
    EXPECT_EQ(tables().site_count, 0);
    EXPECT_EQ(tables().site_overflow, 0u);
    EXPECT_EQ(coverage_record_discovery(0x8000, 0x9000, 1, 3, 1), 0);
}

uint32_t hash_of(const uint8_t* bytes) { return fnv1a32(bytes, kCoverageRoutineBytes); }

TEST_F(CoverageTablesTest, RoutineCopyWrapsInsideItsBankAndMovesNothing) {
    capture_on();
    memset(g_snes->ram, 0, sizeof g_snes->ram);
    // From $FE01 to the end of the bank there are 0x10000 - 0xFE01 = 511 bytes, so just the last
    // of the 512 copied bytes has to come from beyond the wrap.
    for (uint32_t i = 0xFE01; i < 0x10000; i++) g_snes->ram[i] = (uint8_t)(i * 3);
    g_snes->ram[0x0000] = 0xA5;    // $7E:0000, where the copy wraps to
    g_snes->ram[0x10000] = 0x5A;   // $7F:0000, where it must not go
    g_snes->cpu_state.open_bus = 0x33;
    CpuState before;
    // memcpy takes the struct's padding along, which plain assignment need not do, so the memcmp
    // below reports only real changes. A read over the bus would replace the 0x33 in open_bus with
    // the byte read.
    memcpy(&before, &g_snes->cpu_state, sizeof before);
    g_frame_counter = 9;
    coverage_capture_ram_routine(0x7EFE01, 0x808123, 6);
    ASSERT_EQ(tables().ram_routine_count, 1);
    const CoverageRamRoutine& r = tables().ram_routines[0];
    EXPECT_EQ(memcmp(&before, &g_snes->cpu_state, sizeof before), 0) << "the copy reads work RAM without the bus";
    for (uint32_t i = 0; i < 511; i++) ASSERT_EQ(r.bytes[i], (uint8_t)((0xFE01 + i) * 3)) << i;
    EXPECT_EQ(r.bytes[511], 0xA5);
    EXPECT_EQ(r.hash, hash_of(r.bytes));
    EXPECT_EQ(r.entry_pc24, 0x7EFE01u);
    EXPECT_EQ(r.first_caller, 0x808123u);
    EXPECT_EQ(r.mxe, 6);
    EXPECT_EQ(r.hits, 1u);
    EXPECT_EQ(r.first_frame, 9);
    EXPECT_EQ(r.likely_len, 0);
    EXPECT_EQ(r.nondeterministic, 0);

    // Bank $7F reads the second 64 KB.
    coverage_capture_ram_routine(0x7F0000, 0x808000, 0);
    ASSERT_EQ(tables().ram_routine_count, 2);
    EXPECT_EQ(tables().ram_routines[1].bytes[0], 0x5A);
    // Only banks $7E and $7F; the same entry with other flags is another routine.
    for (uint32_t target : {0x7D2000u, 0x802000u, 0x002000u, 0xFE2000u}) coverage_capture_ram_routine(target, 0, 0);
    // $FE equals $7E in its low seven bits, so the bank has to be compared whole. Refused targets
    // are not counted as overflow either, as the zero further down shows.
    EXPECT_EQ(tables().ram_routine_count, 2);
    coverage_capture_ram_routine(0x7EFE01, 0x808123, 7);
    EXPECT_EQ(tables().ram_routine_count, 3);
    for (uint32_t i = 3; i < (uint32_t)kCoverageMaxRamRoutines; i++) coverage_capture_ram_routine(0x7E0000 + i, 0, 0);
    EXPECT_EQ(tables().ram_routine_count, kCoverageMaxRamRoutines);
    EXPECT_EQ(tables().ram_routine_overflow, 0u);
    coverage_capture_ram_routine(0x7F1000, 0, 0);
    EXPECT_EQ(tables().ram_routine_overflow, 1u) << "the 65th routine";
    // The caller is now 0 instead of 0x808123, yet the call lands on routine 0: entry and mxe are
    // the key, the caller is not part of it.
    coverage_capture_ram_routine(0x7EFE01, 0, 6);
    EXPECT_EQ(tables().ram_routines[0].hits, 2u) << "a known routine still counts";
}

TEST_F(CoverageTablesTest, RewrittenCodeIsFoundAtTheNextRehash) {
    struct Case {
        uint32_t rewritten_after;  // observations before the code changes
        uint32_t marked_at;        // the observation that notices it
    };
    // The pairs trace the schedule: the code is compared at early observations up to the 64th,
    // then at 257, 513 and 769, 256 apart. A change after observation 64 therefore goes unnoticed
    // until 257, and one after 600 until 769.
    const Case cases[] = {{1, 2}, {10, 11}, {63, 64}, {64, 257}, {200, 257}, {256, 257}, {257, 513}, {600, 769}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rewritten after observation " << c.rewritten_after);
        coverage_configure(0, -1, 0);
        coverage_reset_tables();
        capture_on();
        memset(g_snes->ram, 0, sizeof g_snes->ram);
        uint32_t marked = 0;
        for (uint32_t n = 1; n <= 800 && !marked; n++) {
            // Byte 100 lies inside the copied bytes and flips just before observation n, so n is
            // the first that could notice. If none of the 800 does, marked stays 0 and the
            // comparison below fails.
            if (n == c.rewritten_after + 1) g_snes->ram[0x2000 + 100] ^= 0xFF;
            coverage_capture_ram_routine(0x7E2000, 0x8000, 2);
            if (tables().ram_routines[0].nondeterministic) marked = n;
        }
        EXPECT_EQ(marked, c.marked_at);
        EXPECT_EQ(tables().ram_routines[0].hits, marked);
        EXPECT_EQ(tables().ram_routines[0].bytes[100], 0) << "the first copy is kept";
    }
}

TEST_F(CoverageTablesTest, AnObservationIsCountedStampedAndJournalledOnce) {
    capture_on();
    testing::internal::CaptureStderr();
    memset(g_snes->ram, 0, sizeof g_snes->ram);
    uint64_t before = g_coverage.sequence;
    g_frame_counter = 3;
    coverage_note_gap(0x808000, 0x7E2000, 2, 3);
    g_frame_counter = 5;
    coverage_note_gap(0x808000, 0x7E2000, 2, 3);
    coverage_note_gap(0x808010, 0x80A000, 2, 4);
    coverage_close_journal();
    testing::internal::GetCapturedStderr();
    const CoverageSite* s = coverage_site(0);
    // Both gaps at $80:8000 share one entry, whose sequence is that of the latest observation:
    // before + 1, then before + 2. The other site takes before + 3.
    EXPECT_EQ(s->observed_hits, 2u);
    EXPECT_EQ(s->sequence, before + 2);
    EXPECT_EQ(s->first_frame, 3);
    EXPECT_EQ(s->last_frame, 5);
    EXPECT_EQ(s->flags, kCoverageSiteJournalled);
    EXPECT_EQ(coverage_site(1)->sequence, before + 3);
    EXPECT_EQ(tables().ram_routine_count, 1) << "only the target in work RAM";
    EXPECT_EQ(tables().ram_routines[0].hits, 2u);
    std::string lines = python_reads({"journal", g_coverage_journal_path});
    // Three observations give two lines: the journal holds one for each site, not one for each
    // observation.
    EXPECT_EQ(facts(lines, "line").size(), 2u) << lines;
    EXPECT_EQ(tables().journal_failures, 0u);
}

}  // namespace
