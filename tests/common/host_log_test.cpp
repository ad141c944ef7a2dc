/*
 * Checks the host log's stderr lines, the ring of recent messages behind its snapshots, and the
 * fatal-error state. Tests in one process share that log, so the ring tests look at the change
 * between snapshots or at the newest event instead of expecting an empty log. Cases that need
 * untouched state or end the process run as death tests, matched on exit code and stderr.
 */
#include "runtime/common/host_log.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/common/host_fatal.h"
#include "runtime/common/os.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Runs in the death test's child. It must end in exit, as a plain return would fail EXPECT_EXIT.
void log_two_lines_apart() {
    host_log("first");
    os_sleep_ms(250);
    host_log("later");
    exit(0);
}

// Runs in a fresh process, so this really is the first line of the run.
// The second line comes at least the sleep later: how much later is the
// machine's business.
TEST(HostLogDeathTest, TimeCountsFromTheFirstLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second pattern accepts 0.250 to 0.999, or any time from one second up; 0.249 fails.
    EXPECT_EXIT(log_two_lines_apart(), testing::ExitedWithCode(0),
                "\\[host \\+0\\.000s\\] first\n"
                "\\[host \\+(0\\.(2[5-9]|[3-9][0-9])[0-9]|[1-9][0-9]*\\.[0-9]{3})s\\] later\n");
}

TEST(HostLog, RingKeepsTheLast160InOrder) {
    HostLogSnapshot* before = new HostLogSnapshot;
    host_log_snapshot(before);
    CaptureStderr();
    // One message more than the ring holds, so "message 1" is pushed out along with whatever
    // earlier tests logged.
    for (int i = 1; i <= 161; ++i) host_log("message %d", i);
    GetCapturedStderr();
    HostLogSnapshot* after = new HostLogSnapshot;
    host_log_snapshot(after);
    // The write index goes on counting past the ring's size, while count stops at 160.
    EXPECT_EQ(after->write_idx, before->write_idx + 161);
    ASSERT_EQ(after->count, 160u);
    EXPECT_STREQ(after->events[0].msg, "message 2");
    EXPECT_STREQ(after->events[159].msg, "message 161");
    for (uint32_t i = 1; i < after->count; ++i) EXPECT_GE(after->events[i].t_ms, after->events[i - 1].t_ms);
    delete before;
    delete after;
}

TEST(HostLog, LongMessageIsCutTo191EverywhereAndTextIsNotAFormat) {
    std::string long_text(300, 'x');
    CaptureStderr();
    host_log("%s", long_text.c_str());
    std::string line = GetCapturedStderr();
    // Skips the time prefix, since the limit of 191 covers the message alone and the newline comes
    // after the cut.
    size_t start = line.find("] ") + 2;
    EXPECT_EQ(line.substr(start), std::string(191, 'x') + "\n");
    HostLogSnapshot* snap = new HostLogSnapshot;
    host_log_snapshot(snap);
    EXPECT_EQ(std::string(snap->events[snap->count - 1].msg), std::string(191, 'x'));
    delete snap;

    // Outside text with conversions goes in as an argument and stays as it is.
    CaptureStderr();
    host_report("Game %s %n", nullptr);
    line = GetCapturedStderr();
    EXPECT_NE(line.find("host_report: Game %s %n"), std::string::npos) << line;
}

TEST(HostLogDeathTest, ReportStartsWithUnknownAndDev) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A null keeps the value last reported, so the third call repeats "Demo 1.2". The first finds
    // nothing reported yet, which holds only in a fresh process.
    EXPECT_EXIT(
        {
            host_report(nullptr, nullptr);
            host_report("Demo", "1.2");
            host_report(nullptr, nullptr);
            exit(0);
        },
        testing::ExitedWithCode(0),
        "host_report: unknown dev\n.*host_report: Demo 1.2\n.*host_report: Demo 1.2\n");
}

TEST(HostLogDeathTest, FatalRecordsShowsAndExitsWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (host_fatal_flag() != 0) exit(5);
            host_fatal("cannot load %s", "rom.sfc");
        },
        testing::ExitedWithCode(1), "FATAL: cannot load rom.sfc\nError: cannot load rom.sfc\n");
}

TEST(HostLog, SetFatalWithNullRecordsPlaceholder) {
    CaptureStderr();
    // Unlike host_fatal this returns, so the flag and the text can be read back here.
    host_set_fatal(nullptr);
    std::string line = GetCapturedStderr();
    EXPECT_NE(line.find("FATAL: (null)"), std::string::npos);
    EXPECT_EQ(host_fatal_flag(), 1);
    HostLogSnapshot* snap = new HostLogSnapshot;
    host_log_snapshot(snap);
    EXPECT_EQ(snap->fatal, 1);
    EXPECT_STREQ(snap->fatal_text, "(null)");
    delete snap;
}

TEST(HostLog, NanosecondClockAdvances) {
    uint64_t a = host_now_ns();
    uint64_t b = host_now_ns();
    EXPECT_GT(a, 0u);
    // Two readings may fall on the same tick, so equal values pass.
    EXPECT_GE(b, a);
}

}  // namespace
