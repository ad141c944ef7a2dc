/*
 * Checks how a SNES address plus the M and X width flags is turned into a generated host function,
 * and the cases where the lookup refuses one. Each fixture test starts from a small entry table
 * and guard table over zeroed work RAM and a LoROM cart, then changes widths, mapping or RAM bytes
 * and looks again. Code in work RAM runs only while its live bytes still hash to the guard's
 * value. The tables, miss counters and machine are global, so setup fills them and teardown
 * detaches the tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/common/fnv1a.h"
#include "runtime/exec/aot_dispatch.h"
#include "runtime/exec/ram_guard.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "tests/support/machine_fixture.h"

namespace {

// Lets a test see which CpuState reached the function. The stubs return distinct nonzero values,
// apart from the 0 that aot_call gives when nothing runs.
CpuState* g_seen_state;
uint32_t fn_a(CpuState* s) { g_seen_state = s; return 0xA; }
uint32_t fn_b(CpuState*) { return 0xB; }
uint32_t fn_ram(CpuState*) { return 0x7E; }

// Rows must stay in ascending address order for the binary search. The four functions are indexed
// by 2*m + x: at 0x00FF10, m=1 and x=0 give slot 2, fn_b, while swapped flags would give fn_a. The
// last number is what aot_inline_bytes returns.
const AotEntry kEntries[] = {
    {0x008000, {fn_a, nullptr, nullptr, fn_b}, 0},
    {0x00FF10, {fn_a, fn_a, fn_b, fn_b}, 2},
    {0x7E2000, {fn_ram, fn_ram, fn_ram, fn_ram}, 0},
    {0x7E3000, {fn_ram, fn_ram, fn_ram, fn_ram}, 0},
    {0xC00000, {fn_a, fn_a, fn_a, fn_a}, 1},
    {0xFFFFFE, {fn_b, fn_b, fn_b, fn_b}, 3},
};

class AotDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        // The guards hash the machine's own work RAM, as in the program.
        memset(g_snes->ram, 0, sizeof g_snes->ram);
        m.snes.wram = g_snes->ram;
        cpu_state_init(&g_snes->cpu_state, g_snes->ram);
        m.load_cart(kCartLorom, 0x10000, 0);
        m.install();
        memcpy(g_snes->ram + 0x2000, "\xA9\x01\x60", 3);
        // The hash is taken after the three code bytes are in place. Only this row gets a guard;
        // 0x7E3000 is left without one for the missing-guard cases.
        guards[0] = {0x7E2000, 3, fnv1a32(g_snes->ram + 0x2000, 3)};
        guards[1] = {kRamGuardNone, 0, 0};
        aot_use_tables(kEntries, 6, guards, 2);
        // The reports are throttled by each address's miss count so far.
        g_guard_misses = GuardMissCounters{};
    }
    // The lookups use these arrays in place (aot_find_guard returns &guards[0]), so they must be
    // detached before the fixture that holds guards is destroyed.
    void TearDown() override {
        aot_use_tables(nullptr, 0, nullptr, 0);
        g_guard_misses = GuardMissCounters{};
    }
    TestMachine m;
    void widths(int m, int x) {
        g_snes->cpu_state.flag_m = static_cast<uint8_t>(m);
        g_snes->cpu_state.flag_x = static_cast<uint8_t>(x);
    }
    RamGuard guards[2];
};

TEST(Fnv1a, PublishedVectors) {
    struct Case {
        const char* text;
        uint32_t hash;
    } cases[] = {{"", 0x811C9DC5u}, {"a", 0xE40C292Cu}, {"foobar", 0xBF9CF968u}};
    for (const Case& c : cases) EXPECT_EQ(fnv1a32(c.text, strlen(c.text)), c.hash) << c.text;
}

TEST_F(AotDispatch, BinarySearchFindsEveryRowAndNothingElse) {
    for (const AotEntry& e : kEntries) EXPECT_EQ(aot_find_entry(static_cast<uint32_t>(e.address)), &e);
    for (uint32_t missing : {0x000000u, 0x007FFFu, 0x008001u, 0x7E2FFFu, 0xFFFFFFu, 0xFFFFFFFFu})
        EXPECT_EQ(aot_find_entry(missing), nullptr) << std::hex << missing;
    aot_use_tables(kEntries, 0, guards, 0);
    EXPECT_EQ(aot_find_entry(0x008000), nullptr);
}

TEST_F(AotDispatch, SentinelGuardRowGuardsNothing) {
    EXPECT_EQ(aot_find_guard(0x7E3000), nullptr);
    EXPECT_NE(aot_find_guard(kRamGuardNone), nullptr);
    EXPECT_EQ(aot_find_guard(0x7E2000), &guards[0]);
}

TEST_F(AotDispatch, VariantFollowsTheWidthState) {
    struct Case {
        int m, x;
        GeneratedFn fn;
    } cases[] = {{0, 0, fn_a}, {0, 1, nullptr}, {1, 0, nullptr}, {1, 1, fn_b}};
    for (const Case& c : cases) {
        widths(c.m, c.x);
        EXPECT_EQ(aot_variant(&g_snes->cpu_state, 0x008000), c.fn) << c.m << c.x;
        EXPECT_EQ(aot_has_entry(&g_snes->cpu_state, 0x008000), c.fn != nullptr);
    }
}

TEST_F(AotDispatch, CallStoresTheFrameSizeAndReturnsTheStatus) {
    widths(0, 0);
    EXPECT_EQ(aot_call(&g_snes->cpu_state, 0x008000, 3), 0xAu);
    EXPECT_EQ(g_snes->cpu_state.host_return_valid, 3);
    EXPECT_EQ(g_seen_state, &g_snes->cpu_state);
    // 9 differs from both frame sizes passed here, so finding it again shows that a call without a
    // function leaves the field alone.
    g_snes->cpu_state.host_return_valid = 9;
    widths(0, 1);
    EXPECT_EQ(aot_call(&g_snes->cpu_state, 0x008000, 2), 0u);  // no function: nothing called
    EXPECT_EQ(g_snes->cpu_state.host_return_valid, 9);
}

TEST_F(AotDispatch, MirrorRowIsUsedOnlyWhenTheRomBytesAgree) {
    widths(1, 0);
    // $80:FF10 has no row; on LoROM it is the same ROM byte as $00:FF10.
    EXPECT_EQ(aot_find_entry(0x80FF10), nullptr);
    EXPECT_EQ(aot_call(&g_snes->cpu_state, 0x80FF10, 3), 0xBu);
    EXPECT_EQ(aot_inline_bytes(0x80FF10), 2);
    // $40:0000 mirrors $C0:0000 only on a HiROM board.
    EXPECT_FALSE(aot_has_entry(&g_snes->cpu_state, 0x400000));
    EXPECT_EQ(aot_inline_bytes(0x400000), 0);
    // Only the cart changes while the tables stay installed, so the mirror must follow the current
    // mapping, not the misses above: on HiROM both addresses reach ROM offset 0.
    m.load_cart(kCartHirom, 0x10000, 0);
    EXPECT_TRUE(aot_has_entry(&g_snes->cpu_state, 0x400000));
    EXPECT_EQ(aot_inline_bytes(0x400000), 1);
    EXPECT_EQ(aot_inline_bytes(0x123456), 0);
    EXPECT_EQ(aot_inline_bytes(0xFFFFFE), 3);
}

TEST_F(AotDispatch, FallbackReasons) {
    struct Case {
        uint32_t address;
        int mx;
        const char* reason;
    } cases[] = {{0x123456, 0, "missing_entry"},
                 {0x008000, 1, "missing_exact_variant"},
                 {0x008000, 4, "compiled_entry_available_check_policy"},  // taken modulo 4
                 {0xC00000, 3, "compiled_entry_available_check_policy"},
                 {0x80FF10, 2, "compiled_entry_available_check_policy"},  // through the mirror
                 {0x7E3000, 0, "ram_guard_missing"},
                 {0x7E2000, 0, "compiled_entry_available_check_policy"}};
    for (const Case& c : cases) EXPECT_STREQ(aot_fallback_reason(c.address, c.mx), c.reason) << std::hex << c.address;
    // This changes the second of the three guarded bytes, so it must follow the loop, whose last
    // row expects the hash to match.
    g_snes->ram[0x2001] = 0x02;
    EXPECT_STREQ(aot_fallback_reason(0x7E2000, 0), "ram_guard_mismatch");
}

TEST_F(AotDispatch, ChangedRamCodeRunsInTheInterpreterWithThrottledReports) {
    widths(1, 1);
    EXPECT_EQ(aot_call(&g_snes->cpu_state, 0x7E2000, 0), 0x7Eu);
    g_snes->ram[0x2002] = 0x6B;  // RTL instead of RTS: the generated body no longer applies
    uint8_t open_bus = g_snes->cpu_state.open_bus = 0x5D;
    std::string lines[9];
    for (int use = 1; use <= 8; use++) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(aot_call(&g_snes->cpu_state, 0x7E2000, 0), 0u);
        lines[use] = testing::internal::GetCapturedStderr();
    }
    for (int use = 1; use <= 8; use++) {
        // A report appears when the miss count is a power of two; uses 3, 5, 6 and 7 return 0
        // silently.
        bool reported = use == 1 || use == 2 || use == 4 || use == 8;
        EXPECT_EQ(lines[use].find("[ram-guard] $7E2000 live WRAM bytes no longer match") != std::string::npos,
                  reported)
            << "use " << use << ": " << lines[use];
    }
    EXPECT_NE(lines[8].find("[x8]"), std::string::npos);
    EXPECT_EQ(g_snes->cpu_state.open_bus, open_bus) << "the guard reads work RAM without the bus";
    testing::internal::CaptureStderr();
    // Every width slot of this row holds fn_ram, yet the call returns 0: without a guard, code in
    // work RAM is not run.
    EXPECT_EQ(aot_call(&g_snes->cpu_state, 0x7E3000, 0), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("has an AOT body but no guard record"), std::string::npos);
}

TEST(GuardMisses, AddressesBeyondThe32ndCountOnTheFirstRow) {
    g_guard_misses = GuardMissCounters{};
    for (uint32_t i = 0; i < kGuardMissRows; i++) EXPECT_EQ(aot_count_guard_miss(0x7F0000 + i), 1u);
    EXPECT_EQ(aot_count_guard_miss(0x7F0100), 2u);  // the 33rd address lands on row 0
    EXPECT_EQ(g_guard_misses.rows[0].address, 0x7F0000u);
    // The 33rd address added to row 0 without replacing its key, so 0x7F0001 still has row 1 to
    // itself and reaches 2.
    EXPECT_EQ(aot_count_guard_miss(0x7F0001), 2u);
    EXPECT_EQ(g_guard_misses.count, kGuardMissRows);
}

}  // namespace
