// What the post-mortem writers share: the lock, the UTC clock, the module
// list and the section writers, in report order.
#pragma once
#include <cstdint>

#include "diagnostics/crash_handlers.h"
#include "runtime/common/report_writer.h"

// The post-mortem lock, free at start (no initialisation to race). true
// when the calling thread took it; false when it already held it, which
// means a fault inside the report. Another thread's hold is waited out:
// that thread ends the process or lets go.
bool postmortem_lock_take();
void postmortem_lock_release();
// Ends the process at once after a fault inside the report: the
// half-written temporary is removed, the old report stays.
[[noreturn]] void postmortem_abandon(int signal_number);

// post_mortem for a caller that holds the lock already.
void post_mortem_held(const char* reason, const CrashContext* crash);

int32_t crash_thread_id();

struct CrashUtc {
    bool ok;
    int year, month, day, hour, minute, second;
};
CrashUtc crash_utc_now();
// "%Y%m%d_%H%M%S", or "unknown".
void crash_put_file_time(ReportWriter* w, const CrashUtc& t);

// A loaded object as the loader placed it: pc - base is the address that
// addr2line -e path takes; [base, base + size) holds all its segments.
struct CrashModule {
    uint64_t base;
    uint64_t size;
    const char* path;
};
int crash_collect_modules(CrashModule* out, int capacity);
const CrashModule* crash_find_module(const CrashModule* modules, int count, uint64_t pc);

// Frames of the calling thread, newest first, into frames; the count.
int crash_walk_here(uintptr_t* frames, int capacity);
void crash_stack_walker_init();
// The pc, sp and fp a signal handler's context (a ucontext_t) interrupted.
void crash_read_registers(const void* ucontext, uint64_t* pc, uint64_t* sp, uint64_t* fp);
// From inside a signal handler: the interrupted code's frames, newest
// first, frames[0] the interrupted pc (alone when the walk does not reach
// it); the count.
int crash_walk_interrupted(uint64_t pc, uintptr_t* frames, int capacity);

// Another thread's registers and frames, read by a signal it answers.
constexpr int kThreadFrameLimit = 24;
struct CrashThreadStack {
    uint64_t pc, sp, fp;
    int frame_count;
    uintptr_t frames[kThreadFrameLimit];
};
// Installs the signal's handler (left out when the signal is taken).
void crash_thread_stop_init();
// Starts the time the report's threads have to answer in, all together.
void crash_thread_stop_begin_report();
// False when the thread cannot be asked (it blocks the signal, it is
// ending, the time is up) or does not answer in time.
bool crash_read_thread(int32_t tid, CrashThreadStack* out);
void crash_host_info_init();

// The console lines of a crash on standard error.
void postmortem_print_cpu_state(ReportWriter* err);
void crash_print_console(const CrashContext* crash);

// Section writers, in the report's order.
// Build, os, sdl, modules and breadcrumbs; whether a fatal error was recorded.
bool crash_write_host_sections(ReportWriter* w);
void crash_write_build(ReportWriter* w);
void crash_write_os(ReportWriter* w);
void crash_write_sdl(ReportWriter* w);
void crash_write_modules(ReportWriter* w);
bool crash_write_breadcrumbs(ReportWriter* w);
void postmortem_write_cpu_wram(ReportWriter* w);
void crash_write_disabled_sections(ReportWriter* w);
void postmortem_write_threads(ReportWriter* w, const CrashContext* crash);
void postmortem_walk_stack(ReportWriter* w, const uintptr_t* frames, int count, int limit);
