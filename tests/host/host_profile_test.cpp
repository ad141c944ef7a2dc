// The title's frame-timing hook: what it is handed, and its time in the
// game-hook stage of the profile and the hook_ms column of the timing file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/audio_device.h"
#include "host/host_profile.h"
#include "host/host_state.h"
#include "runtime/exec/title_descriptor.h"
#include "tests/support/temp_dir.h"

namespace {

FrameTimingRecord g_seen;
double g_seen_elapsed;
int g_calls;

// Takes a millisecond or more, so its stage cannot read 0.
void timing_hook(const FrameTimingRecord* timing, double elapsed) {
    // Copied by value, so the tests can look at the record after the hook has returned.
    g_seen = *timing;
    g_seen_elapsed = elapsed;
    g_calls++;
    double until = host_seconds_now() + 0.001;
    while (host_seconds_now() < until) {
    }
}

class FrameTimingHook : public testing::Test {
protected:
    TitleDescriptor title{};
    // The stage totals and the totals the next row counts from, as at start.
    static void clear_stages() {
        for (ProfileStage& s : g_profile_stages) s = ProfileStage{};
        for (double& total : g_stage_totals_at_row) total = 0;
    }
    void SetUp() override {
        title.display_name = "Test";
        title.frame_timing_hook = timing_hook;
        // Points into the fixture, so TearDown has to clear it before the fixture goes.
        g_title_descriptor = &title;
        // Only the count starts afresh: g_seen keeps the last test's values until the hook runs
        // again, so a check on it means something only together with g_calls.
        g_calls = 0;
        clear_stages();
        g_profile_active = true;
        g_profile_window_start = host_seconds_now();
        g_frame_timing_rows = static_cast<FrameTimingRow*>(calloc(kFrameTimingRowCapacity, sizeof(FrameTimingRow)));
        g_frame_timing_count = 0;
    }
    void TearDown() override {
        host_profile_free_rows();
        clear_stages();
        g_profile_active = false;
        g_title_descriptor = nullptr;
        g_audio_device_rate = 0;
    }
};

TEST_F(FrameTimingHook, GetsTheFrameAndCountsAsTheGameHookStage) {
    g_audio_device_rate = 48000;
    double now = host_seconds_now();
    // The frame is set to start 2 s ago and its second time 0.5 s ago, hence the lower bounds
    // below; 60 leaves room for a slow machine.
    host_profile_frame_timing_hook(7, now - 2.0, now - 0.5);
    ASSERT_EQ(g_calls, 1);
    EXPECT_EQ(g_seen.frame, 7u);
    EXPECT_GE(g_seen.elapsed, 2.0);
    EXPECT_LT(g_seen.elapsed, 60.0);
    EXPECT_EQ(g_seen_elapsed, g_seen.elapsed);
    EXPECT_GE(g_seen.frame_time, 0.5);
    EXPECT_LT(g_seen.frame_time, g_seen.elapsed);
    EXPECT_EQ(g_seen.audio_rate, 48000);
    EXPECT_EQ(g_profile_stages[kStageGameHook].count, 1u);
    EXPECT_GE(g_profile_stages[kStageGameHook].total, 0.001);

    // Appended after the hook, so that the hook's time falls into this row.
    host_profile_append_row(host_seconds_now(), 7, 1.0);
    TempDir dir;
    std::string path = dir.file("timing.csv");
    ASSERT_TRUE(host_profile_write_timing(path.c_str()));
    std::ifstream in(path);
    std::string header, row;
    std::getline(in, header);
    std::getline(in, row);
    // Holds only if the first hook_ms is a whole cell between commas; with no such column the
    // sides are npos and 0, which differ.
    ASSERT_EQ(header.find("hook_ms"), header.rfind(",hook_ms,") + 1);
    // hook_ms is the tenth column.
    std::istringstream cells(row);
    std::string cell;
    for (int i = 0; i < 10; i++) std::getline(cells, cell, ',');
    // The stage total is in seconds and the column in milliseconds: 0.001 there is 1.0 here.
    EXPECT_GE(std::atof(cell.c_str()), 1.0) << row;
}

TEST_F(FrameTimingHook, AbsentHookOrAudioLeavesNothingOrZero) {
    double now = host_seconds_now();
    host_profile_frame_timing_hook(1, now, now);
    EXPECT_EQ(g_seen.audio_rate, 0) << "no audio device";
    title.frame_timing_hook = nullptr;
    host_profile_frame_timing_hook(2, now, now);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_profile_stages[kStageGameHook].count, 1u) << "no hook, no stage";
}

}  // namespace
