// Crash handlers and the post-mortem report. Every run leaves
// last_run_report.json in the working directory (a start that goes no
// further than its command line is no run); a crash, or an exit after
// a recorded fatal error, also leaves a copy named by the UTC second. The
// fatal-signal path is async-signal-safe: fixed buffers, the report
// writer's own formatting, plain system calls (open, flock, write,
// rename), and _exit(128 + signal).
#pragma once
#include <signal.h>

#include <cstdint>
#include <string>

// "last_run_report.json" and "." until postmortem_follow_report_link.
extern const char* g_postmortem_report_path;
extern const char* g_crash_dir;
// Where last_run_report.json is a link, the report goes to the file it
// leads to (made there when missing) and the link stays; the crashes'
// copies go beside that file. Settled once the working directory is, so
// that the crash path finds the path ready and allocates nothing.
void postmortem_follow_report_link();

constexpr int kCrashFrameCapacity = 64;

// What a fatal signal left: the signal, the faulting registers, the fault
// address and access kind where the signal has one, and the crashing
// thread's frames (frames[0] the faulting pc).
struct CrashContext {
    int signal_number;
    int32_t tid;
    uint64_t pc, sp, fp;
    bool has_fault_addr;
    uint64_t fault_addr;
    const char* access;  // "read", "write" or "execute"
    int frame_count;
    uintptr_t frames[kCrashFrameCapacity];
};

// SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT go to postmortem_on_signal,
// on an alternate stack of the calling thread so that a stack overflow is
// reported too. Also reads once what the "os" section and the module
// paths need, and readies the stack walker.
void crash_install_signal_handlers();
void postmortem_on_signal(int signal_number, siginfo_t* info, void* ucontext);
void postmortem_at_exit();

// Writes the report; reason "signal" (with the crash) marks a crash, any
// other reason or none is an ordinary end.
void post_mortem(const char* reason, const CrashContext* crash);
// A second copy of the program in the same folder, or a start that ends at
// its command line (--help, a refused option): its ordinary end writes no
// report, so the first copy's stays (a crash is still reported).
void postmortem_withhold_ordinary_report();
// Always null: this platform writes no minidump.
const char* crash_write_minidump(const CrashContext* crash);
// Copies the report under crash_report_<UTC time>.json; the copy's path
// (a static buffer) or null when any step failed (no partial copy is left).
const char* crash_preserve_report(const char* report_path);
// Whether name is one of those copies' names in g_crash_dir, as that copy
// names its temporary ("crash_report_20260101_120000.json").
bool crash_is_report_copy_name(const std::string& name);
// TESSERA_CRASH_TEST: from the 120th call on, "die" takes the fatal-error
// path, "abort", "bus", "ill", "fpe" and "stack" raise that signal for
// real, any other non-empty value stores to a null pointer.
void crash_test_drill();

// The "sdl" section's facts, registered by the host (diagnostics do not
// link SDL). The driver queries must be safe in a signal handler.
struct CrashSdlInfo {
    unsigned compiled[3];
    unsigned linked[3];
    const char* (*video_driver)();
    const char* (*audio_driver)();
};
void crash_set_sdl_info(const CrashSdlInfo* info);

// A save that must outlive a crash (the battery RAM), and what says again
// what that save could not keep. Both must be async-signal-safe. The save
// runs at most once, before the report, on a fatal signal (given its
// number) and on the fatal-error path (given 0); once it ran,
// crash_say_emergency_loss gives its loss (nothing when it saved) the
// run's last line: after the report, or at exit after everything else.
// Null removes them.
void crash_set_emergency_save(void (*save)(int signal_number), void (*say_loss)());
void crash_run_emergency_save(int signal_number = 0);
void crash_say_emergency_loss();
// What shows the player a crash once everything else is done, the last
// step before the process ends: the host's message box. Async-signal-safe.
// Null removes it.
void crash_set_notice(void (*notice)(int signal_number));
