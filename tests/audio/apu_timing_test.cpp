// Guest time, frame grants, the sliced sync's budget and the touch regime.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "runtime/exec/interp_bridge.h"
#include "runtime/hooks.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "tests/support/apu_fixture.h"
#include "tests/support/apu_machine_fixture.h"

namespace {

TEST(ApuTiming, FrameEndGrantsAtLeastOneNominalFrame) {
    struct Case {
        uint64_t cpu_apu_cycles;   // the frame's CPU time in APU cycles
        uint64_t granted;
    };
    const Case cases[] = {{16000, 17088}, {17088, 17088}, {20000, 20000}};
    for (const Case& c : cases) {
        Apu* apu = apu_machine_fixture(true);
        apu_fixture_load(apu, 0x0200, {0x2F, 0xFE});
        apu_timing_frame_start();
        g_snes->cpu_state.master_clock = apu_machine_master_for(c.cpu_apu_cycles);
        apu_timing_frame_end();
        SCOPED_TRACE(testing::Message() << "cpu time " << c.cpu_apu_cycles);
        EXPECT_EQ(g_snes->apu_timing.last_frame_apu_cycles, c.granted);
        EXPECT_EQ(apu->apu_cycle, c.granted);
        // The next frame's guest time starts where this one was granted to.
        apu_timing_frame_start();
        EXPECT_EQ(g_snes->apu_timing.frame_apu_base, c.granted);
        EXPECT_EQ(apu_target_cycles(), c.granted);
    }
}

TEST(ApuTiming, WithoutTheGuestClockAFrameCountsForAtMostOneFrame) {
    apu_machine_fixture(false);
    g_frame_counter = 3;
    g_snes->cpu_state.master_clock = 1000;
    apu_timing_frame_start();
    g_snes->cpu_state.master_clock = 1000 + kMasterCyclesPerFrame / 2;
    EXPECT_EQ(apu_target_cycles(), 3u * 17088 + 8544);
    g_snes->cpu_state.master_clock = 1000 + 5 * kMasterCyclesPerFrame;
    EXPECT_EQ(apu_target_cycles(), 3u * 17088 + 17087);
    g_snes->cpu_state.master_clock = 999;   // below the base counts as a whole frame
    EXPECT_EQ(apu_target_cycles(), 3u * 17088 + 17087);
    g_frame_counter = 0;
}

TEST(ApuTiming, SyncBeforeAnyMappingRunsNothing) {
    Apu* apu = apu_machine_fixture(true);
    EXPECT_TRUE(apu_sync_to(50000));
    EXPECT_EQ(apu->apu_cycle, 0u);
}

TEST(ApuTiming, SyncStopsAfterItsBudgetAndSaysSo) {
    Apu* apu = apu_machine_fixture(true);
    apu_fixture_load(apu, 0x0200, {0x2F, 0xFE});
    apu_timing_frame_start();
    g_snes->cpu_state.master_clock = apu_machine_master_for(2000000);
    testing::internal::CaptureStderr();
    apu_sync();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(apu->apu_cycle, 1048576u);
    EXPECT_EQ(err, "[apu] CPU-port guest-clock sync timed out\n");
    // The next sync carries on from there.
    testing::internal::CaptureStderr();
    apu_sync();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(apu->apu_cycle, 2000000u);
}

// A reset goes back to the touch regime with guest time counted from the
// present clock; whether anybody drains the ring is still known.
TEST(ApuTiming, ResetMapsAfreshAndKeepsTheConsumerWatch) {
    apu_machine_fixture(true);
    g_frame_counter = 40;
    apu_timing_frame_start();
    ApuTiming& t = g_snes->apu_timing;
    t.next_frame_apu_base = t.frame_apu_base = t.last_frame_apu_cycles = 17088;
    t.io_touches = t.port_touches = t.port_touches_seen = 512;
    g_snes->apu_consumer = ApuConsumerWatch{7, true, 1234, true, 5678};
    g_snes->cpu_state.master_clock = 5000;
    apu_timing_reset();
    EXPECT_EQ(g_frame_counter, 0u);
    EXPECT_FALSE(apu_in_frame());
    EXPECT_EQ((std::vector<uint64_t>{t.frame_base_master, t.last_touch_master, t.guest_base_master, t.frame_apu_base,
                                     t.next_frame_apu_base, t.last_frame_apu_cycles, t.io_touches, t.port_touches,
                                     t.port_touches_seen}),
              (std::vector<uint64_t>{5000, 5000, 0, 0, 0, 0, 0, 0, 0}));
    const ApuConsumerWatch& w = g_snes->apu_consumer;
    EXPECT_EQ((std::vector<uint64_t>{w.read_seen, w.change_seen, w.change_ms, w.touch_advanced, w.last_touch_ms}),
              (std::vector<uint64_t>{7, 1, 1234, 1, 5678}));
    EXPECT_TRUE(g_snes->apu_guest_clock) << "the guest clock, once on, stays on";
}

TEST(ApuTouch, PortAccessesAndStalledWallTimeEarnCycles) {
    apu_machine_fixture(true);
    g_snes->apu_consumer.touch_advanced = false;
    g_snes->apu_timing.port_touches = 256;   // one access from generated code
    apu_touch_advance();
    EXPECT_NEAR(g_snes->apu_cycles_owed, 256.0 * 2.0 / 7.0, 1e-9);

    // Nobody drains the ring: wall time counts, at most 32 ms per advance.
    g_snes->apu_cycles_owed = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(45));
    apu_touch_advance();
    EXPECT_DOUBLE_EQ(g_snes->apu_cycles_owed, 32.0 * 1024.0);

    // While run-ahead is active wall time never counts.
    g_hooks.runahead_active = [] { return 1; };
    g_snes->apu_cycles_owed = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    apu_touch_advance();
    EXPECT_DOUBLE_EQ(g_snes->apu_cycles_owed, 0.0);
    g_hooks.runahead_active = kRuntimeHookDefaults.runahead_active;

    // Inside an interpreter run nothing happens at all.
    g_snes->in_interp = 1;
    g_snes->apu_timing.port_touches += 256;
    apu_touch_advance();
    EXPECT_DOUBLE_EQ(g_snes->apu_cycles_owed, 0.0);
    g_snes->in_interp = 0;
}

}  // namespace
