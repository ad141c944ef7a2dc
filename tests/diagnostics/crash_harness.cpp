// A small program that sets the state one report section reads, then ends
// the way the case says (exit or a fault), for the post-mortem tests.
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "diagnostics/crash_handlers.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/common/host_log.h"
#include "runtime/cpu/cpu.h"
#include "runtime/exec/callstack.h"
#include "runtime/machine/snes.h"

// Outside the anonymous namespace, so that the stack walk can name them.
__attribute__((noinline, no_sanitize("undefined"))) void harness_null_store() {
    volatile uint32_t* volatile target = nullptr;
    *target = 0xDEAD;
}

__attribute__((noinline)) void harness_waiting_thread(std::atomic<int>* ready) {
    pthread_setname_np(pthread_self(), "waiting");
    (*ready)++;
    for (;;) pause();
}

namespace {

void build_machine() {
    g_snes = snes_create_with_bridge();
    for (uint32_t i = 0; i < 0x20000; i++) g_snes->wram[i] = (uint8_t)(i * 7 + (i >> 8));
}

void fill_callstack(int32_t depth) {
    static char names[kCallstackCapacity][16];
    for (int i = 0; i < kCallstackCapacity; i++) {
        snprintf(names[i], sizeof names[i], "level_%d", i);
        g_callstack.names[i] = names[i];
    }
    g_callstack.depth = depth;
    g_callstack.current_name = "now \"running\"";
}

void two_threads_crash() {
    std::atomic<int> ready{0};
    auto crash = [&ready] {
        ready++;
        while (ready.load() < 2) {
        }
        harness_null_store();
    };
    std::thread a(crash), b(crash);
    a.join();
    b.join();
}

// Three threads beside the crashing one: one that blocks every signal, one
// held inside vfork (its child waits, and dies with the harness), and one
// that waits and answers.
void other_threads_crash() {
    static std::atomic<int> ready{0};
    std::thread([] {
        pthread_setname_np(pthread_self(), "blocked");
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        ready++;
        for (;;) pause();
    }).detach();
    std::thread([] {
        pthread_setname_np(pthread_self(), "stuck");
        if (vfork() == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            ready++;
            for (;;) pause();
        }
    }).detach();
    std::thread(harness_waiting_thread, &ready).detach();
    while (ready.load() < 3) usleep(1000);
    harness_null_store();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string which = argv[1];
    crash_install_signal_handlers();
    atexit(postmortem_at_exit);
    if (which == "exit") exit(0);
    if (which == "wram") {
        build_machine();
        exit(0);
    }
    if (which == "breadcrumbs") {
        for (int i = 0; i < 200; i++) host_log("crumb %d", i);
        exit(0);
    }
    if (which == "fatal") {
        // Quotes, a backslash, control bytes, UTF-8, then more control bytes
        // than the field holds once escaped.
        std::string text = "say \"hi\" \\ \x01\x1f\t\r\n caf\xC3\xA9 \xE2\x9C\x93 ";
        text += std::string(300, '\x02');
        host_set_fatal(text.c_str());
        exit(1);
    }
    if (which.rfind("depth", 0) == 0) {
        fill_callstack(atoi(which.c_str() + 5));
        exit(0);
    }
    if (which == "cycles-zero" || which == "cycles-over") {
        build_machine();
        g_snes->cpu_state.cpu_cycles = which == "cycles-zero" ? 0 : 100;
        g_snes->cpu_counters.cycles = 250;
        exit(0);
    }
    if (which == "null-store") harness_null_store();
    if (which == "two-threads") two_threads_crash();
    if (which == "other-threads") other_threads_crash();
    // A work-RAM pointer that faults inside the report's wram section.
    if (which == "writer-fault" || which == "writer-fault-exit") {
        build_machine();
        g_snes->wram = reinterpret_cast<uint8_t*>(uintptr_t{16});
        if (which == "writer-fault") harness_null_store();
        exit(0);
    }
    return 3;
}
