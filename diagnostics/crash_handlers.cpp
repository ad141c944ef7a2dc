// The fatal-signal handlers: what the crash was, the console lines, the
// emergency save, the report, the notice, and _exit(128 + signal) so that
// no exit handler runs after them.
#include "diagnostics/crash_handlers.h"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>

#include "diagnostics/crash_report.h"
#include "runtime/exec/callstack.h"

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// A stack overflow leaves no stack to run the handler on.
constexpr size_t kAltStackSize = 256 * 1024;
alignas(16) char g_alt_stack[kAltStackSize];

std::atomic<void (*)(int)> g_emergency_save{nullptr};
std::atomic<void (*)()> g_emergency_loss{nullptr};
std::atomic<int> g_emergency_save_ran{0};
std::atomic<void (*)(int)> g_crash_notice{nullptr};

CrashContext g_crash;
CrashModule g_modules[256];

const char* access_kind(const ucontext_t* uc) {
#if defined(__x86_64__)
    // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
    uint64_t error = (uint64_t)uc->uc_mcontext.gregs[REG_ERR];
    if (error & 0x10) return "execute";
    if (error & 0x2) return "write";
#else
    (void)uc;
#endif
    return "read";
}

void capture(CrashContext* c, int signal_number, const siginfo_t* info, const ucontext_t* uc) {
    *c = CrashContext{};
    c->signal_number = signal_number;
    c->tid = crash_thread_id();
    if (uc) crash_read_registers(uc, &c->pc, &c->sp, &c->fp);
    if (info && uc && (signal_number == SIGSEGV || signal_number == SIGBUS)) {
        c->has_fault_addr = true;
        c->fault_addr = (uint64_t)(uintptr_t)info->si_addr;
        c->access = access_kind(uc);
    }
    c->frame_count = crash_walk_interrupted(c->pc, c->frames, kCrashFrameCapacity);
}

void put_callstack(ReportWriter* err) {
    int32_t depth = g_callstack.depth;
    int32_t levels = depth < 0 ? 0 : depth > kCallstackCapacity ? kCallstackCapacity : depth;
    report_put(err, "Recomp call stack (");
    report_put_i64(err, depth);
    report_put(err, " deep):\n");
    for (int32_t i = 0; i < levels; i++) {
        const char* name = g_callstack.names[levels - 1 - i];
        report_put(err, "  [");
        report_put_i64(err, i);
        report_put(err, "] ");
        report_put(err, name ? name : "(null)");
        report_put(err, "\n");
    }
}

}  // namespace

void crash_print_console(const CrashContext* crash) {
    ReportWriter err;
    report_to_fd(&err, 2);
    const char* function = g_callstack.current_name;
    report_put(&err, "\n*** CRASH (signal ");
    report_put_i64(&err, crash->signal_number);
    report_put(&err, ") in recomp func: ");
    report_put(&err, function ? function : "(unknown)");
    report_put(&err, " ***\n");
    if (crash->has_fault_addr) {
        report_put(&err, "    fault: ");
        report_put(&err, crash->access);
        report_put(&err, " at 0x");
        report_put_hex(&err, crash->fault_addr, 1);
        report_put(&err, "\n");
    }
    postmortem_print_cpu_state(&err);
    put_callstack(&err);
    // Each frame as addr2line wants it: the module and the offset in it.
    int count = crash_collect_modules(g_modules, 256);
    report_put(&err, "Backtrace (addr2line -f -e <module> <offset>):\n");
    for (int i = 0; i < crash->frame_count; i++) {
        const CrashModule* m = crash_find_module(g_modules, count, crash->frames[i]);
        report_put(&err, "  #");
        report_put_i64(&err, i);
        report_put(&err, " ");
        report_put(&err, m ? m->path : "?");
        report_put(&err, "+0x");
        report_put_hex(&err, m ? crash->frames[i] - m->base : crash->frames[i], 1);
        report_put(&err, "\n");
    }
    report_flush(&err);
}

void postmortem_on_signal(int signal_number, siginfo_t* info, void* ucontext) {
    // A fault inside the crash path itself: nothing more, at once.
    if (!postmortem_lock_take()) postmortem_abandon(signal_number);
    capture(&g_crash, signal_number, info, static_cast<const ucontext_t*>(ucontext));
    crash_print_console(&g_crash);
    crash_run_emergency_save(signal_number);
    post_mortem_held("signal", &g_crash);
    crash_say_emergency_loss();
    if (void (*notice)(int) = g_crash_notice.load()) notice(signal_number);
    _exit(128 + signal_number);
}

void crash_install_signal_handlers() {
    crash_host_info_init();
    crash_stack_walker_init();
    crash_thread_stop_init();
    stack_t alt = {};
    alt.ss_sp = g_alt_stack;
    alt.ss_size = sizeof g_alt_stack;
    sigaltstack(&alt, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = postmortem_on_signal;
    // No SA_RESETHAND: a second crashing thread must reach the lock and
    // wait, and a fault inside the handler must reach the in-report check.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int s : kFatalSignals) sigaction(s, &action, nullptr);
}

void crash_set_emergency_save(void (*save)(int), void (*say_loss)()) {
    g_emergency_save.store(save);
    g_emergency_loss.store(say_loss);
}

void crash_run_emergency_save(int signal_number) {
    void (*save)(int) = g_emergency_save.load();
    if (save && g_emergency_save_ran.exchange(1) == 0) save(signal_number);
}

void crash_say_emergency_loss() {
    void (*say)() = g_emergency_loss.load();
    if (say && g_emergency_save_ran.load()) say();
}

void crash_set_notice(void (*notice)(int)) { g_crash_notice.store(notice); }
