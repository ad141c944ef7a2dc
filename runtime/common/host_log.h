// Host log: timestamped lines on standard error plus a ring of the last
// 160 messages (breadcrumbs) for crash reports; the fatal record; the
// build identity line; the monotonic nanosecond clock.
#pragma once
#include <cstdint>

#define TESSERA_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

constexpr int kHostBreadcrumbCount = 160;
constexpr int kHostBreadcrumbMsgSize = 192;

struct HostBreadcrumb {
    uint32_t t_ms;
    char msg[kHostBreadcrumbMsgSize];
};

void host_log(const char* fmt, ...) TESSERA_PRINTF(1, 2);
void host_set_fatal(const char* text);
int32_t host_fatal_flag();
void host_report(const char* game_name, const char* version);

// A consistent copy of the ring for readers (crash reports): the write
// index, the last min(write index, 160) entries oldest first, and the fatal
// text when the fatal flag is set (else an empty string).
struct HostLogSnapshot {
    uint32_t write_idx;
    uint32_t count;
    HostBreadcrumb events[kHostBreadcrumbCount];
    int32_t fatal;
    char fatal_text[512];
};
void host_log_snapshot(HostLogSnapshot* out);
// The same for a crash report, which must not wait on a thread that may
// never let go (the crashed one itself): after a few short tries the ring
// is read as it stands.
void host_log_snapshot_for_crash(HostLogSnapshot* out);
// The game name and version that host_report stored ("unknown", "dev").
const char* host_build_game();
const char* host_build_version();

uint64_t host_now_ns();
