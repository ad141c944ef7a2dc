// The report's "threads" section: every thread of /proc/self/task with its
// registers and frames: the one that crashed (or exits) from its own
// context, every other one as it answers the stop signal. A thread that
// cannot be asked, or does not answer in time, is listed with zeros.
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>

#include "diagnostics/crash_report.h"

namespace {

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// A thread's name from its comm file, line feed removed; "" when unreadable.
void read_thread_name(const char* tid, char* out, size_t size) {
    ReportWriter path;
    report_to_memory(&path);
    report_put(&path, "/proc/self/task/");
    report_put(&path, tid);
    report_put(&path, "/comm");
    out[0] = '\0';
    int fd = open(report_text(&path), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t n;
    do n = read(fd, out, size - 1);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0) n = 0;
    out[n] = '\0';
    char* newline = strchr(out, '\n');
    if (newline) *newline = '\0';
}

int32_t parse_tid(const char* name) {
    int32_t v = 0;
    if (!*name) return -1;
    for (const char* p = name; *p; p++) {
        if (*p < '0' || *p > '9' || v > 100000000) return -1;
        v = v * 10 + (*p - '0');
    }
    return v;
}

void put_thread(ReportWriter* w, bool first, int32_t tid, const char* tid_text, uint64_t pc, uint64_t sp,
                uint64_t fp, const uintptr_t* frames, int count) {
    char name[128];
    read_thread_name(tid_text, name, sizeof name);
    report_put(w, first ? "    {\"tid\":" : ",\n    {\"tid\":");
    report_put_u64(w, (uint64_t)tid);
    report_put(w, ",\"name\":\"");
    report_put_escaped(w, name, 256, sizeof name);
    report_put(w, "\",\"rip\":");
    report_put_u64(w, pc);
    report_put(w, ",\"rsp\":");
    report_put_u64(w, sp);
    report_put(w, ",\"rbp\":");
    report_put_u64(w, fp);
    report_put(w, ",\"frames\":[");
    postmortem_walk_stack(w, frames, count, kThreadFrameLimit);
    report_put(w, "]}");
}

}  // namespace

// backtrace loads the unwinder on its first call, which allocates: done
// here, never first inside a signal handler.
void crash_stack_walker_init() {
    void* frames[4];
    backtrace(frames, 4);
}

int crash_walk_here(uintptr_t* frames, int capacity) {
    return backtrace(reinterpret_cast<void**>(frames), capacity);
}

void crash_read_registers(const void* ucontext, uint64_t* pc, uint64_t* sp, uint64_t* fp) {
    const ucontext_t* uc = static_cast<const ucontext_t*>(ucontext);
#if defined(__x86_64__)
    *pc = (uint64_t)uc->uc_mcontext.gregs[REG_RIP];
    *sp = (uint64_t)uc->uc_mcontext.gregs[REG_RSP];
    *fp = (uint64_t)uc->uc_mcontext.gregs[REG_RBP];
#elif defined(__aarch64__)
    *pc = uc->uc_mcontext.pc;
    *sp = uc->uc_mcontext.sp;
    *fp = uc->uc_mcontext.regs[29];
#else
    (void)uc;
    *pc = *sp = *fp = 0;
#endif
}

// The walk starts inside the handler; the interrupted code's own frames
// begin at its pc, past the handler and the signal trampoline.
int crash_walk_interrupted(uint64_t pc, uintptr_t* frames, int capacity) {
    uintptr_t all[kCrashFrameCapacity + 16];
    int n = crash_walk_here(all, kCrashFrameCapacity + 16);
    int start = -1;
    for (int i = 0; i < n && start < 0; i++)
        if (all[i] == pc) start = i;
    if (start < 0) {
        frames[0] = (uintptr_t)pc;
        return 1;
    }
    int count = 0;
    for (int i = start; i < n && count < capacity; i++) frames[count++] = all[i];
    return count;
}

void postmortem_walk_stack(ReportWriter* w, const uintptr_t* frames, int count, int limit) {
    for (int i = 0; i < count && i < limit && frames[i] != 0; i++) {
        // A return address may be past its function's end: look up the call.
        Dl_info info;
        uintptr_t lookup = i == 0 ? frames[i] : frames[i] - 1;
        const char* name = dladdr(reinterpret_cast<void*>(lookup), &info) && info.dli_sname ? info.dli_sname : "?";
        report_put(w, i ? ",{\"i\":" : "{\"i\":");
        report_put_i64(w, i);
        report_put(w, ",\"pc\":");
        report_put_u64(w, frames[i]);
        report_put(w, ",\"name\":\"");
        report_put_escaped(w, name, 256);
        // Source lines come from addr2line with the modules' bases.
        report_put(w, "\",\"file\":\"?\",\"line\":0}");
    }
}

void postmortem_write_threads(ReportWriter* w, const CrashContext* crash) {
    int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        report_put(w, "  \"threads\": [],\n  \"threads_error\": \"snapshot_failed\"\n");
        return;
    }
    // The calling thread's own registers and frames.
    static CrashContext here;
    if (!crash) {
        here = CrashContext{};
        here.tid = crash_thread_id();
        here.frame_count = crash_walk_here(here.frames, kCrashFrameCapacity);
        here.pc = here.frame_count > 0 ? here.frames[0] : 0;
        here.sp = reinterpret_cast<uintptr_t>(&fd);
        here.fp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        crash = &here;
    }
    report_put(w, "  \"threads\": [\n");
    crash_thread_stop_begin_report();
    CrashThreadStack other;
    bool first = true;
    alignas(8) char entries[4096];
    for (;;) {
        long n = syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const LinuxDirent64* e = reinterpret_cast<const LinuxDirent64*>(entries + at);
            at += e->d_reclen;
            int32_t tid = parse_tid(e->d_name);
            if (tid < 0) continue;
            if (tid == crash->tid)
                put_thread(w, first, tid, e->d_name, crash->pc, crash->sp, crash->fp, crash->frames,
                           crash->frame_count);
            else if (crash_read_thread(tid, &other))
                put_thread(w, first, tid, e->d_name, other.pc, other.sp, other.fp, other.frames, other.frame_count);
            else
                put_thread(w, first, tid, e->d_name, 0, 0, 0, nullptr, 0);
            first = false;
        }
    }
    close(fd);
    report_put(w, "\n  ]\n");
}
