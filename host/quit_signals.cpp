#include "host/quit_signals.h"

#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "diagnostics/crash_handlers.h"
#include "runtime/common/host_log.h"
#include "runtime/common/report_writer.h"

namespace {

volatile sig_atomic_t g_quit_signal = 0;
volatile sig_atomic_t g_quit_repeats = 0;
// SDL's own SIGTERM handler, which turns the signal into its quit event.
struct sigaction g_sdl_term = {};
struct sigaction g_note_quit = {};
// Readable from the first quit signal on: whatever waits on a box waits
// on this too.
int g_quit_pipe[2] = {-1, -1};

const char* signal_name(int signal_number) {
    switch (signal_number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "a signal";
    }
}

bool is_handler(const struct sigaction& a) {
    return (a.sa_flags & SA_SIGINFO) ? a.sa_sigaction != nullptr : a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN;
}

// The orderly end has had its time: the battery RAM is saved the way a
// crash saves it (unless the shutdown saved it already), and the process
// ends as the first signal would have ended it.
void end_stalled_shutdown(int) {
    int first = g_quit_signal;
    crash_run_emergency_save();
    ReportWriter err;
    report_to_fd(&err, 2);
    report_put(&err, "[host] the end after ");
    report_put(&err, signal_name(first));
    report_put(&err, " took more than ");
    report_put_u64(&err, kQuitShutdownSeconds);
    report_put(&err, " s: ending now\n");
    report_flush(&err);
    crash_say_emergency_loss();
    _exit(128 + first);
}

void note_quit(int signal_number) {
    int saved_errno = errno;
    // A repeat (a closed terminal sends SIGHUP twice, an impatient player
    // presses Ctrl+C again) must not cut the saves short: it is only counted.
    if (g_quit_signal) {
        if (g_quit_repeats < 1000000) g_quit_repeats = g_quit_repeats + 1;
        errno = saved_errno;
        return;
    }
    g_quit_signal = signal_number;
    if (g_quit_pipe[1] >= 0) {
        ssize_t said = write(g_quit_pipe[1], "q", 1);
        (void)said;
    }
    if (is_handler(g_sdl_term)) {
        if (g_sdl_term.sa_flags & SA_SIGINFO) g_sdl_term.sa_sigaction(SIGTERM, nullptr, nullptr);
        else g_sdl_term.sa_handler(SIGTERM);
        // SDL's handler puts itself back on SIGTERM, and SDL_Quit would
        // then leave that signal to its default: ours stays.
        sigaction(SIGTERM, &g_note_quit, nullptr);
    }
    alarm(kQuitShutdownSeconds);
    errno = saved_errno;
}

}  // namespace

void host_install_quit_signals() {
    // SDL's events start now, so its handler is there to hand a quit to
    // (it installs one only on signals left to their default).
    struct sigaction before = {};
    sigaction(SIGTERM, nullptr, &before);
    if (before.sa_handler == SIG_DFL && SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) sigaction(SIGTERM, nullptr, &g_sdl_term);
    if (g_quit_pipe[0] < 0 && pipe2(g_quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_quit_pipe[0] = g_quit_pipe[1] = -1;
    g_note_quit.sa_handler = note_quit;
    g_note_quit.sa_flags = SA_RESTART;
    sigemptyset(&g_note_quit.sa_mask);
    // No quit signal interrupts the handler of another.
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&g_note_quit.sa_mask, s);
    struct sigaction stalled = {};
    stalled.sa_handler = end_stalled_shutdown;
    sigfillset(&stalled.sa_mask);
    sigaction(SIGALRM, &stalled, nullptr);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        // A signal the caller chose to ignore (nohup) stays ignored.
        struct sigaction old = {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &g_note_quit, nullptr);
    }
}

bool host_quit_signalled() { return g_quit_signal != 0; }

int host_quit_fd() { return g_quit_pipe[0]; }

void host_log_quit_signals() {
    static bool logged = false;
    if (!g_quit_signal || logged) return;
    logged = true;
    int repeats = g_quit_repeats;
    if (repeats == 0) host_log("quit signal: %s", signal_name(g_quit_signal));
    else
        host_log("quit signal: %s, then %d more while the run was ending (each noted; the saves went on)",
                 signal_name(g_quit_signal), repeats);
}
