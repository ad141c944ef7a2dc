// The post-mortem report: its lock, the section order, and the sections
// that read the machine's run position.
#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "diagnostics/coverage.h"
#include "diagnostics/crash_report.h"
#include "runtime/common/os.h"
#include "runtime/exec/abandon_tracker.h"
#include "runtime/exec/aot_dispatch.h"
#include "runtime/exec/callstack.h"
#include "runtime/machine/snes.h"

constexpr const char kReportName[] = "last_run_report.json";
const char* g_postmortem_report_path = kReportName;
const char* g_crash_dir = ".";

namespace {

// The file a linked report leads to, and its folder.
char g_report_target[PATH_MAX];
char g_report_folder[PATH_MAX];

// The temporary a report is being written to, for postmortem_abandon to
// remove; empty when none is.
char g_report_temporary[PATH_MAX + 64];

// The thread id of the report's writer, 0 when none writes.
std::atomic<int32_t> g_report_owner{0};
std::atomic<bool> g_withhold_ordinary{false};

void put_status(ReportWriter* w) {
    report_put(w, "  \"status\": {\n    \"frame\": ");
    report_put_i64(w, (int32_t)g_frame_counter);
    report_put(w, ",\n    \"main_cycles\": ");
    report_put_u64(w, g_snes ? g_snes->clock : 0);
    report_put(w, ",\n    \"trace_write_idx\": 0,\n    \"dbpb_write_idx\": 0\n  },\n");
}

const char* current_function() {
    return g_callstack.current_name ? g_callstack.current_name : "(none)";
}

void put_seh(ReportWriter* w, const CrashContext* crash) {
    if (!crash) {
        report_put(w, "  \"seh\": null,\n");
        return;
    }
    report_put(w, "  \"seh\": {\n    \"code\": ");
    report_put_i64(w, crash->signal_number);
    report_put(w, ",\n    \"address\": ");
    report_put_u64(w, crash->pc);
    report_put(w, ",\n    \"last_recomp_func\": \"");
    report_put_escaped(w, current_function(), 256);
    report_put(w, "\"");
    if (crash->has_fault_addr) {
        report_put(w, ",\n    \"access\": \"");
        report_put(w, crash->access);
        report_put(w, "\",\n    \"fault_addr\": ");
        report_put_u64(w, crash->fault_addr);
    }
    report_put(w, "\n  },\n");
}

void put_recomp_stack(ReportWriter* w) {
    int32_t depth = g_callstack.depth;
    report_put(w, "  \"recomp_stack\": {\n    \"top\": ");
    report_put_i64(w, depth);
    report_put(w, ",\n    \"last_func\": \"");
    report_put_escaped(w, current_function(), 256);
    report_put(w, "\",\n    \"frames\": [");
    int32_t levels = depth < 0 ? 0 : depth > kCallstackCapacity ? kCallstackCapacity : depth;
    for (int32_t level = levels - 1; level >= 0; level--) {
        const char* name = g_callstack.names[level];
        report_put(w, level == levels - 1 ? "\"" : ",\"");
        report_put_escaped(w, name ? name : "?", 256);
        report_put(w, "\"");
    }
    report_put(w, "]\n  },\n");
}

void put_reason(ReportWriter* w, const char* reason) {
    report_put(w, "{\n  \"reason\": \"");
    report_put_escaped(w, reason ? reason : "unknown", 128);
    report_put(w, "\",\n  \"timestamp\": \"");
    CrashUtc t = crash_utc_now();
    if (t.ok) {
        report_put_padded(w, (uint64_t)t.year, 4);
        report_put(w, "-");
        report_put_padded(w, (uint64_t)t.month, 2);
        report_put(w, "-");
        report_put_padded(w, (uint64_t)t.day, 2);
        report_put(w, "T");
        report_put_padded(w, (uint64_t)t.hour, 2);
        report_put(w, ":");
        report_put_padded(w, (uint64_t)t.minute, 2);
        report_put(w, ":");
        report_put_padded(w, (uint64_t)t.second, 2);
        report_put(w, "Z");
    } else {
        report_put(w, "?");
    }
    report_put(w, "\",\n");
}

// Returns whether a fatal error was recorded.
bool put_sections(ReportWriter* w, const char* reason, const CrashContext* crash) {
    put_reason(w, reason);
    bool fatal = crash_write_host_sections(w);
    put_seh(w, crash);
    put_status(w);
    postmortem_write_cpu_wram(w);
    put_recomp_stack(w);
    callstack_report_stack_balance(w);
    callstack_report_abandons(w);
    aot_report_dispatch_log(w);
    crash_write_disabled_sections(w);
    coverage_write_execution_share(w);
    report_put(w, "  \"trace_recent\": {\"disabled\": true},\n  \"dbpb_recent\": {\"disabled\": true},\n"
                  "  \"scoped_tripwire\": {\"disabled\": true},\n  \"px_tripwire\": {\"disabled\": true},\n");
    postmortem_write_threads(w, crash);
    report_put(w, "}\n");
    return fatal;
}

void say_cannot_write(int error) {
    ReportWriter err;
    report_to_fd(&err, 2);
    report_put(&err, "[post_mortem] cannot write ");
    report_put(&err, g_postmortem_report_path);
    report_put(&err, ": ");
    const char* text = strerrordesc_np(error);
    report_put(&err, text ? text : "unknown error");
    report_put(&err, "\n");
    report_flush(&err);
}

}  // namespace

void postmortem_follow_report_link() {
    std::string target;
    if (!os_resolve_links(kReportName, &target, nullptr) || target == kReportName) return;
    std::string folder = os_folder_of(target);
    // A path too long for the buffers stays the bare name: the report
    // then replaces the link, as a report written anywhere else would.
    if (target.size() >= sizeof g_report_target || folder.size() >= sizeof g_report_folder) return;
    memcpy(g_report_target, target.c_str(), target.size() + 1);
    memcpy(g_report_folder, folder.c_str(), folder.size() + 1);
    g_postmortem_report_path = g_report_target;
    g_crash_dir = g_report_folder;
}

// The report goes to a temporary renamed over the old one, so a run cut
// short while writing never leaves half a report.
void post_mortem_held(const char* reason, const CrashContext* crash) {
    bool crashed = reason && !strcmp(reason, "signal");
    if (!crashed && g_withhold_ordinary.load()) return;
    if (crashed) crash_write_minidump(crash);
    // A temporary of this process's own: another copy of the program in the
    // same folder, ending at the same moment, writes to one of its own.
    OsTemporary t;
    if (!os_temporary_make(g_postmortem_report_path, g_report_temporary, sizeof g_report_temporary, &t)) {
        g_report_temporary[0] = 0;
        say_cannot_write(errno);
        return;
    }
    // Static: the writer's buffer is big for a thread's stack, and the lock
    // lets one thread in at a time.
    static ReportWriter w;
    report_to_fd(&w, t.fd);
    bool fatal = put_sections(&w, reason, crash);
    bool ok = report_flush(&w);
    int error = ok ? 0 : errno;
    if (close(t.fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    t.fd = -1;
    if (ok && !os_temporary_publish(&t, g_report_temporary, g_postmortem_report_path)) {
        ok = false;
        error = errno;
    } else if (!ok) {
        os_temporary_discard(&t, g_report_temporary);
    }
    g_report_temporary[0] = 0;
    if (!ok) {
        say_cannot_write(error);
        return;
    }
    if (!crashed && !fatal) return;
    const char* copy = crash_preserve_report(g_postmortem_report_path);
    if (!copy) return;
    ReportWriter err;
    report_to_fd(&err, 2);
    report_put(&err, "[post_mortem] crash report preserved: ");
    report_put(&err, copy);
    report_put(&err, "\n");
    report_flush(&err);
}

int32_t crash_thread_id() { return (int32_t)syscall(SYS_gettid); }

bool postmortem_lock_take() {
    int32_t self = crash_thread_id();
    for (;;) {
        int32_t expected = 0;
        if (g_report_owner.compare_exchange_strong(expected, self)) return true;
        if (expected == self) return false;
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void postmortem_lock_release() { g_report_owner.store(0); }

void postmortem_abandon(int signal_number) {
    if (g_report_temporary[0]) unlink(g_report_temporary);
    _exit(128 + signal_number);
}

void post_mortem(const char* reason, const CrashContext* crash) {
    // A thread that holds the lock already is inside a report: nothing more.
    if (!postmortem_lock_take()) return;
    post_mortem_held(reason, crash);
    postmortem_lock_release();
}

// After the report, a loss of the emergency save is the run's last line:
// what the streams hold (a fatal error's own line) goes out before it.
void postmortem_at_exit() {
    post_mortem("atexit", nullptr);
    fflush(stdout);
    fflush(stderr);
    crash_say_emergency_loss();
}

void postmortem_withhold_ordinary_report() { g_withhold_ordinary.store(true); }
