// Host log: timestamped lines on standard error and the breadcrumb ring.
#include "runtime/common/host_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "runtime/common/os.h"

// The mutex is constant-initialised, so it exists before any thread (or
// static constructor) can log.
static std::mutex g_host_log_lock;
static HostBreadcrumb g_host_breadcrumbs[kHostBreadcrumbCount];
// Counts messages rather than slots: the slot is this value modulo the ring size, so after slot
// 159 the next message takes slot 0.
static uint32_t g_host_write_idx = 0;
static bool g_host_time_base_set = false;
// Time of the first logged message, which therefore shows as +0.000s; later times are relative to
// it.
static uint64_t g_host_time_base = 0;
static int32_t g_host_fatal = 0;
static char g_host_fatal_text[512];
static char g_host_game_name[64] = "unknown";
static char g_host_version[64] = "dev";

// Copies at most size - 1 bytes and terminates the result. size must be at least 1, since 0 would
// wrap to a huge limit.
static void host_copy_cut(char* dst, size_t size, const char* src) {
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

void host_log(const char* fmt, ...) {
    char message[kHostBreadcrumbMsgSize];
    va_list args;
    va_start(args, fmt);
    vsnprintf(message, sizeof message, fmt, args);
    va_end(args);

    uint32_t t_ms;
    {
        std::lock_guard<std::mutex> lock(g_host_log_lock);
        HostBreadcrumb* entry = &g_host_breadcrumbs[g_host_write_idx % kHostBreadcrumbCount];
        // The clock is read under the lock, so entries that follow each other in the ring never go
        // back in time.
        uint64_t now = os_monotonic_ms();
        if (!g_host_time_base_set) {
            g_host_time_base = now;
            g_host_time_base_set = true;
        }
        t_ms = (uint32_t)(now - g_host_time_base);
        entry->t_ms = t_ms;
        host_copy_cut(entry->msg, sizeof entry->msg, message);
        g_host_write_idx++;
    }
    // Print from the local copy: the slot may be reused by another thread
    // as soon as the lock is left.
    fprintf(stderr, "[host +%u.%03us] %s\n", t_ms / 1000, t_ms % 1000, message);
    fflush(stdout);
    fflush(stderr);
}

void host_set_fatal(const char* text) {
    const char* shown = text ? text : "(null)";
    {
        std::lock_guard<std::mutex> lock(g_host_log_lock);
        // The record keeps up to 511 bytes of the text, while the breadcrumb logged below is cut
        // to 191 with its prefix.
        host_copy_cut(g_host_fatal_text, sizeof g_host_fatal_text, shown);
        g_host_fatal = 1;
    }
    // host_log takes the same lock, which is not recursive, so this call has to come after the
    // block above has released it.
    host_log("FATAL: %s", shown);
}

int32_t host_fatal_flag() {
    std::lock_guard<std::mutex> lock(g_host_log_lock);
    return g_host_fatal;
}

void host_report(const char* game_name, const char* version) {
    // A null argument keeps the text stored before, at first the default.
    if (game_name) host_copy_cut(g_host_game_name, sizeof g_host_game_name, game_name);
    if (version) host_copy_cut(g_host_version, sizeof g_host_version, version);
    host_log("host_report: %s %s", g_host_game_name, g_host_version);
}

// Does no locking itself: callers hold the lock, except for the last resort of the crash path.
static void copy_ring(HostLogSnapshot* out) {
    uint32_t idx = g_host_write_idx;
    uint32_t count = idx < (uint32_t)kHostBreadcrumbCount ? idx : (uint32_t)kHostBreadcrumbCount;
    out->write_idx = idx;
    out->count = count;
    for (uint32_t i = 0; i < count; ++i) {
        // Starts at the oldest entry. With idx 165 and count 160, i = 0 reads slot 5 and i = 159
        // reads slot 4, the newest.
        out->events[i] = g_host_breadcrumbs[(i + idx - count) % kHostBreadcrumbCount];
    }
    out->fatal = g_host_fatal;
    if (g_host_fatal) {
        memcpy(out->fatal_text, g_host_fatal_text, sizeof out->fatal_text);
    } else {
        out->fatal_text[0] = '\0';
    }
}

void host_log_snapshot(HostLogSnapshot* out) {
    std::lock_guard<std::mutex> lock(g_host_log_lock);
    copy_ring(out);
}

void host_log_snapshot_for_crash(HostLogSnapshot* out) {
    // Twenty tries with a pause of 1 ms after each bound the wait to roughly 20 ms.
    for (int attempt = 0; attempt < 20; attempt++) {
        if (g_host_log_lock.try_lock()) {
            copy_ring(out);
            g_host_log_lock.unlock();
            return;
        }
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    copy_ring(out);
    // Without the lock the text may be copied while another thread is writing it, so a terminator
    // is forced into the last byte.
    out->fatal_text[sizeof out->fatal_text - 1] = '\0';
}

// Both getters return the static buffers themselves, so a later host_report changes the text
// behind a pointer already handed out.
const char* host_build_game() { return g_host_game_name; }
const char* host_build_version() { return g_host_version; }

uint64_t host_now_ns() { return os_monotonic_ns(); }
