// Frame watchdog: every generated function calls WatchdogCheck, which
// charges DRAM refresh and abandons a frame that runs over 5 s of wall time.
#pragma once
#include <csetjmp>
#include <cstdint>

constexpr uint32_t kWatchdogCallsPerCheck = 10000;
constexpr double kWatchdogLimitSeconds = 5.0;

struct Watchdog {
    bool armed;
    uint64_t start_ms;       // monotonic wall clock at frame start
    uint32_t calls;          // calls since the last time check
    uint64_t frame_calls;    // calls since the frame started (the report's figure)
    jmp_buf frame_jmp;       // where an abandoned frame lands, set by the frame road
};

extern Watchdog g_watchdog;

void watchdog_arm();
void WatchdogCheck();
