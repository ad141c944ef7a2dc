#include "host/quit_signals.h"

#include <SDL.h>
#include <signal.h>

#include <initializer_list>

namespace {

volatile sig_atomic_t g_quit_signal = 0;
// SDL's own SIGTERM handler, which turns the signal into its quit event.
struct sigaction g_sdl_term = {};

bool is_handler(const struct sigaction& a) {
    return (a.sa_flags & SA_SIGINFO) ? a.sa_sigaction != nullptr : a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN;
}

void note_quit(int signal_number) {
    // A second quit signal while the first is still being served ends the
    // process the signal's own way.
    if (g_quit_signal) {
        signal(signal_number, SIG_DFL);
        raise(signal_number);
        return;
    }
    g_quit_signal = signal_number;
    if (!is_handler(g_sdl_term)) return;
    if (g_sdl_term.sa_flags & SA_SIGINFO) g_sdl_term.sa_sigaction(SIGTERM, nullptr, nullptr);
    else g_sdl_term.sa_handler(SIGTERM);
}

}  // namespace

void host_install_quit_signals() {
    // SDL's events start now, so its handler is there to hand a quit to
    // (it installs one only on signals left to their default).
    struct sigaction before = {};
    sigaction(SIGTERM, nullptr, &before);
    if (before.sa_handler == SIG_DFL && SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) sigaction(SIGTERM, nullptr, &g_sdl_term);
    struct sigaction action = {};
    action.sa_handler = note_quit;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        // A signal the caller chose to ignore (nohup) stays ignored.
        struct sigaction old = {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

bool host_quit_signalled() { return g_quit_signal != 0; }
