// Reading another thread of the process for the report: a real-time signal
// sent to it with tgkill runs a handler there that records the registers
// it interrupted and walks that thread's frames into a slot the reporting
// thread waits on, for a bounded time. Everything here runs inside the
// fatal-signal handler too: fixed slots, atomics, open/read, nanosleep.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "diagnostics/crash_report.h"

namespace {

// glibc keeps the first real-time signals for itself (SIGRTMIN already
// skips them); SDL installs no real-time handler, and the signal is taken
// only while no one else's handler holds it.
constexpr int kStopSignalOffset = 7;
// How long one thread has to answer, and the whole report's patience.
constexpr int64_t kAnswerNs = 1000 * 1000 * 1000;
constexpr int64_t kReportBudgetNs = 4 * kAnswerNs;
constexpr int kSlotCount = 256;

// A slot's word: the thread asked (bits 8 and up) and where the answer is.
// Only the handler that moves kAsked to kWriting writes the slot; the
// reporter reads it only after kDone, and gives up on it with kAsked to
// kAbandoned, so a late answer finds no slot to write into. A slot whose
// handler never finished writing is never handed out again.
enum SlotState : uint64_t { kFree = 0, kAsked = 1, kWriting = 2, kDone = 3, kAbandoned = 4 };

struct StopSlot {
    std::atomic<uint64_t> word{kFree};
    CrashThreadStack stack;
};

StopSlot g_slots[kSlotCount];
std::atomic<int> g_current_slot{-1};
int g_next_slot = 0;
int g_stop_signal = 0;  // 0: the walk of other threads is off

uint64_t slot_word(int32_t tid, SlotState state) { return (uint64_t)(uint32_t)tid << 8 | state; }

int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

void pause_briefly() {
    timespec t = {0, 1000 * 1000};
    nanosleep(&t, nullptr);
}

void on_stop_signal(int, siginfo_t* info, void* ucontext) {
    if (!info || info->si_code != SI_TKILL || info->si_pid != getpid()) return;
    int saved_errno = errno;
    int index = g_current_slot.load(std::memory_order_acquire);
    int32_t self = crash_thread_id();
    uint64_t asked = slot_word(self, kAsked);
    if (index >= 0 && g_slots[index].word.compare_exchange_strong(asked, slot_word(self, kWriting),
                                                                   std::memory_order_acquire)) {
        CrashThreadStack* s = &g_slots[index].stack;
        crash_read_registers(ucontext, &s->pc, &s->sp, &s->fp);
        s->frame_count = crash_walk_interrupted(s->pc, s->frames, kThreadFrameLimit);
        g_slots[index].word.store(slot_word(self, kDone), std::memory_order_release);
    }
    errno = saved_errno;
}

// What /proc says of the thread: false when it cannot take the signal now
// (it blocks it, or it is ending).
bool thread_can_answer(int32_t tid) {
    ReportWriter path;
    report_to_memory(&path);
    report_put(&path, "/proc/self/task/");
    report_put_u64(&path, (uint64_t)tid);
    report_put(&path, "/status");
    int fd = open(report_text(&path), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    size_t used = 0;
    for (ssize_t n; used < sizeof text - 1; used += (size_t)n) {
        n = read(fd, text + used, sizeof text - 1 - used);
        if (n < 0 && errno == EINTR) {
            n = 0;
            continue;
        }
        if (n <= 0) break;
    }
    close(fd);
    text[used] = '\0';
    for (char* line = text; *line;) {
        char* end = line;
        while (*end && *end != '\n') end++;
        if (!strncmp(line, "State:", 6)) {
            const char* p = line + 6;
            while (*p == ' ' || *p == '\t') p++;
            if (*p == 'Z' || *p == 'X') return false;
        } else if (!strncmp(line, "SigBlk:", 7)) {
            uint64_t blocked = 0;
            for (const char* p = line + 7; p < end; p++) {
                if (*p >= '0' && *p <= '9') blocked = blocked << 4 | (uint64_t)(*p - '0');
                else if (*p >= 'a' && *p <= 'f') blocked = blocked << 4 | (uint64_t)(*p - 'a' + 10);
            }
            if (blocked >> (g_stop_signal - 1) & 1) return false;
        }
        line = *end ? end + 1 : end;
    }
    return true;
}

// A slot no unfinished answer holds; -1 when none is left.
int take_slot() {
    for (int tries = 0; tries < kSlotCount; tries++) {
        int index = g_next_slot;
        g_next_slot = (g_next_slot + 1) % kSlotCount;
        uint64_t state = g_slots[index].word.load(std::memory_order_acquire) & 0xFF;
        if (state != kWriting && state != kAsked) return index;
    }
    return -1;
}

int64_t g_budget_end = 0;

}  // namespace

void crash_thread_stop_init() {
    int signal_number = SIGRTMIN + kStopSignalOffset;
    if (signal_number > SIGRTMAX) return;
    struct sigaction old = {};
    // A handler someone else put there stays, and other threads are listed only.
    if (sigaction(signal_number, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
        return;
    struct sigaction action = {};
    action.sa_sigaction = on_stop_signal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(signal_number, &action, nullptr) == 0) g_stop_signal = signal_number;
}

void crash_thread_stop_begin_report() { g_budget_end = now_ns() + kReportBudgetNs; }

bool crash_read_thread(int32_t tid, CrashThreadStack* out) {
    if (!g_stop_signal || !thread_can_answer(tid)) return false;
    int64_t start = now_ns();
    if (start >= g_budget_end) return false;
    int index = take_slot();
    if (index < 0) return false;
    StopSlot* slot = &g_slots[index];
    slot->word.store(slot_word(tid, kAsked), std::memory_order_release);
    g_current_slot.store(index, std::memory_order_release);
    bool done = false;
    if (syscall(SYS_tgkill, getpid(), tid, g_stop_signal) == 0) {
        int64_t deadline = start + kAnswerNs < g_budget_end ? start + kAnswerNs : g_budget_end;
        for (;;) {
            uint64_t word = slot->word.load(std::memory_order_acquire);
            if ((word & 0xFF) == kDone) {
                done = true;
                break;
            }
            if (now_ns() >= deadline) break;
            pause_briefly();
        }
    }
    uint64_t asked = slot_word(tid, kAsked);
    if (!done) slot->word.compare_exchange_strong(asked, slot_word(tid, kAbandoned), std::memory_order_acq_rel);
    g_current_slot.store(-1, std::memory_order_release);
    if (done) *out = slot->stack;
    return done;
}
