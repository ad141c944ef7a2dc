/*
 * Calls are counted and the clock is read only on every 10000th, so an overrun is noticed at such
 * a call. The report is then printed and control jumps to frame_jmp, which must have been set by a
 * function that is still active.
 */
#include "runtime/exec/watchdog.h"

#include <csetjmp>
#include <cstdio>

#include "runtime/common/frame_count.h"
#include "runtime/common/os.h"
#include "runtime/exec/callstack.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/snes.h"

Watchdog g_watchdog;

void watchdog_arm() {
    g_watchdog.start_ms = os_monotonic_ms();
    g_watchdog.calls = 0;
    g_watchdog.frame_calls = 0;
    g_watchdog.armed = true;
}

static void watchdog_fire(double elapsed) {
    int game_mode = g_snes ? g_snes->wram[0x0100] : 0;
    fprintf(stderr,
            "\n=== WATCHDOG: Frame %d exceeded %.1fs ===\nGame mode: %d | WatchdogCheck calls: %d\n"
            "Call stack (most recent first):\n",
            static_cast<int>(g_frame_counter), elapsed, game_mode, static_cast<int>(g_watchdog.frame_calls));
    if (g_callstack.depth > 0) callstack_print_levels();
    else fprintf(stderr, "  (empty \xE2\x80\x94 last was %s)\n", g_callstack.current_name);
    fputs("\n", stderr);
    callstack_auditor_notice();
    fflush(stderr);
    // Once disarmed, later checks return early until watchdog_arm runs again.
    g_watchdog.armed = false;
    longjmp(g_watchdog.frame_jmp, 1);
}

void WatchdogCheck() {
    // Comes before the early return, so refresh is charged even while disarmed or in frame 0.
    snes_dram_refresh_catchup();
    if (g_frame_counter == 0 || !g_watchdog.armed) return;
    g_watchdog.frame_calls++;
    if (++g_watchdog.calls < kWatchdogCallsPerCheck) return;
    g_watchdog.calls = 0;
    double elapsed = static_cast<double>(os_monotonic_ms() - g_watchdog.start_ms) / 1000.0;
    if (elapsed > kWatchdogLimitSeconds) watchdog_fire(elapsed);
}
