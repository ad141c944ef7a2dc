/*
 * Exercises the stack of running routine names, the watchdog that prints it, and the table of
 * abandoned call sites, all global state that the fixtures reset around each test.
 * callstack_frame_start empties the stack for a new frame; WatchdogCheck, called over and over
 * during the frame, reports and longjmps to frame_jmp once the frame has run too long.
 * abandon_balanced works apart from these: it sets S for an unresolved call and counts the hit by
 * site, and callstack_report_abandons writes the counts as JSON.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <string>

#include "runtime/common/frame_count.h"
#include "runtime/common/os.h"
#include "runtime/exec/abandon_tracker.h"
#include "runtime/exec/callstack.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/exec/watchdog.h"
#include "runtime/machine/cpu_state.h"

namespace {

class CallStack : public ::testing::Test {
protected:
    void SetUp() override { callstack_frame_start(); }
    // The disarm comes after callstack_frame_start, which can arm the watchdog again. Left armed,
    // a later WatchdogCheck could jump to a frame_jmp set in a test body that has already
    // returned.
    void TearDown() override {
        callstack_frame_start();
        callstack_pop(0);
        g_frame_counter = 0;
        g_watchdog.armed = false;
    }
};

TEST_F(CallStack, PushAndPopTrackTheCurrentName) {
    callstack_push("A");
    callstack_push_interp("B");
    callstack_push("C");
    EXPECT_STREQ(g_callstack.current_name, "C");
    callstack_pop_normal();
    EXPECT_EQ(g_callstack.depth, 2);
    EXPECT_STREQ(g_callstack.current_name, "B");
    callstack_pop_yield();
    callstack_pop(0);
    EXPECT_EQ(g_callstack.depth, 0);
    EXPECT_STREQ(g_callstack.current_name, "(none)");
    callstack_pop(0);
    EXPECT_EQ(g_callstack.depth, 0);
}

TEST_F(CallStack, LevelsBeyondSixtyFourAreNotRecorded) {
    for (int i = 0; i < kCallstackCapacity; i++) callstack_push("level");
    callstack_push("overflow");
    EXPECT_EQ(g_callstack.depth, kCallstackCapacity);
    // The unrecorded level still becomes the current name. All recorded levels share one name, so
    // the check after the pop shows that a recorded name returns, not which level it came from.
    EXPECT_STREQ(g_callstack.current_name, "overflow");
    callstack_pop(0);
    EXPECT_STREQ(g_callstack.current_name, "level");
}

TEST_F(CallStack, PrintListsInnermostFirst) {
    callstack_push("outer");
    callstack_push("inner");
    testing::internal::CaptureStderr();
    callstack_print();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Recomp call stack (2 deep):\n  [0] inner\n  [1] outer\n");
}

TEST_F(CallStack, FrameStartForgetsAnUnbalancedStack) {
    callstack_push("left over");
    callstack_frame_start();
    EXPECT_EQ(g_callstack.depth, 0);
    // 1 and 2 are marks: with no handshake pending the call returns 0 and must leave both outputs
    // untouched.
    uint16_t s = 1;
    uint8_t size = 2;
    EXPECT_EQ(callstack_take_return_handshake(&s, &size), 0);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(size, 2);
}

TEST_F(CallStack, WatchdogAbandonsAFrameOverFiveSecondsOnce) {
    g_frame_counter = 3;
    callstack_frame_start();
    // Backdating the start makes the frame six seconds old without waiting. It follows
    // callstack_frame_start so that the backdated value stands.
    g_watchdog.start_ms = os_monotonic_ms() - 6000;
    callstack_push("I_SLOW_M1X1");
    int calls = 0;
    testing::internal::CaptureStderr();
    // The longjmp makes setjmp return again with a nonzero value, which skips the block.
    // ADD_FAILURE is reached only if three check boundaries pass without a jump.
    if (setjmp(g_watchdog.frame_jmp) == 0) {
        for (; calls < 3 * static_cast<int>(kWatchdogCallsPerCheck); calls++) WatchdogCheck();
        ADD_FAILURE() << "the watchdog did not fire";
    }
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls, static_cast<int>(kWatchdogCallsPerCheck) - 1) << "fires on the first check boundary";
    EXPECT_NE(report.find("=== WATCHDOG: Frame 3 exceeded 6.0s ==="), std::string::npos) << report;
    EXPECT_NE(report.find("  [0] I_SLOW_M1X1\n"), std::string::npos);
    EXPECT_NE(report.find("=== stack-balance auditor: disabled ==="), std::string::npos);
    EXPECT_FALSE(g_watchdog.armed);
    // The frame is still over its limit, so only the cleared armed flag keeps these calls from
    // jumping.
    for (int i = 0; i < 2 * static_cast<int>(kWatchdogCallsPerCheck); i++) WatchdogCheck();  // disarmed: no jump
}

TEST_F(CallStack, WatchdogIsInertDuringTheFirstFrameAndWithinTheLimit) {
    g_frame_counter = 0;
    callstack_frame_start();
    // A minute is far past the limit, so only frame number 0 keeps the watchdog quiet here. The
    // second half uses frame 1 at 4 seconds, under the limit of 5.
    g_watchdog.start_ms = os_monotonic_ms() - 60000;
    for (int i = 0; i < 3 * static_cast<int>(kWatchdogCallsPerCheck); i++) WatchdogCheck();
    g_frame_counter = 1;
    callstack_frame_start();
    g_watchdog.start_ms = os_monotonic_ms() - 4000;
    for (int i = 0; i < 3 * static_cast<int>(kWatchdogCallsPerCheck); i++) WatchdogCheck();
    EXPECT_TRUE(g_watchdog.armed);
}

// An empty site table at frame 0: the reports and console lines name the
// frame of each hit.
class Abandon : public ::testing::Test {
protected:
    void SetUp() override {
        g_abandon_sites = AbandonTable{};
        saved_frame = g_frame_counter;
        g_frame_counter = 0;
    }
    void TearDown() override {
        g_abandon_sites = AbandonTable{};
        g_frame_counter = saved_frame;
    }
    uint32_t saved_frame = 0;
};

TEST_F(Abandon, RestoresTheStackAndCountsEachSite) {
    CpuState s{};
    s.S = 0x1FE0;
    testing::internal::CaptureStderr();
    // The new S is the entry value plus the frame size, 0x1FF0 + 3 = 0x1FF3; the 0x1FE0 held
    // before plays no part.
    EXPECT_EQ(abandon_balanced(&s, 0xFF10, 0x1FF0, 3), 0u);
    std::string first = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.S, 0x1FF3);
    EXPECT_NE(first.find("[unresolved-abandon] first hit site=$00FF10 frame=0 entry_s=$1FF0 hrv=3"), std::string::npos);
    testing::internal::CaptureStderr();
    abandon_balanced(&s, 0xFF10, 0x1FF0, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_abandon_sites.rows[0].hits, 2u);
    EXPECT_EQ(g_abandon_sites.rows[0].last_frame_size, 2);
    EXPECT_EQ(s.S, 0x1FF2);
    // S wraps at 16 bits.
    abandon_balanced(&s, 0xFF10, 0xFFFF, 2);
    EXPECT_EQ(s.S, 0x0001);
}

TEST_F(Abandon, LegacyBooleanFrameIsReportedOnceAndRestoresTheEntryStack) {
    CpuState s{};
    testing::internal::CaptureStderr();
    abandon_balanced(&s, 0x8123, 0x1FF0, 1);
    abandon_balanced(&s, 0x8123, 0x1FF0, 1);
    std::string out = testing::internal::GetCapturedStderr();
    // A frame size of 1 is taken as a flag, not a byte count: S becomes 0x1FF0, not 0x1FF1.
    EXPECT_EQ(s.S, 0x1FF0);
    size_t first = out.find("LEGACY hrv==1");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(out.find("LEGACY hrv==1", first + 1), std::string::npos);
}

TEST_F(Abandon, SitesBeyondTheTableCountAsOverflow) {
    CpuState s{};
    testing::internal::CaptureStderr();
    // The <= makes one site more than the table holds; the last adds to total_hits and
    // overflow_hits but gets no row.
    for (uint32_t i = 0; i <= kAbandonSiteCapacity; i++) abandon_balanced(&s, 0x8000 + i, 0x1FF0, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_abandon_sites.distinct_sites, kAbandonSiteCapacity);
    EXPECT_EQ(g_abandon_sites.overflow_hits, 1u);
    EXPECT_EQ(g_abandon_sites.total_hits, kAbandonSiteCapacity + 1u);
}

TEST_F(Abandon, ReportListsEverySite) {
    CpuState s{};
    testing::internal::CaptureStderr();
    abandon_balanced(&s, 0xFF10, 0x1FF0, 3);
    abandon_balanced(&s, 0xFF14, 0x1FF0, 0);
    testing::internal::GetCapturedStderr();
    ReportWriter w;
    report_to_memory(&w);
    callstack_report_abandons(&w);
    // The text ends in a comma because it is one member of a larger JSON object.
    EXPECT_STREQ(report_text(&w),
                 "  \"unresolved_abandons\": {\n    \"total_hits\": 2,\n    \"distinct_sites\": 2,\n"
                 "    \"overflowed_hits\": 0,\n    \"sites\": [\n"
                 "      {\"site\": \"0x00FF10\", \"hits\": 1, \"first_frame\": 0, \"last_frame\": 0, \"last_hrv\": 3},\n"
                 "      {\"site\": \"0x00FF14\", \"hits\": 1, \"first_frame\": 0, \"last_frame\": 0, \"last_hrv\": 0}"
                 "\n    ]\n  },\n");
}

}  // namespace
