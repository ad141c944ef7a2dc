#include "host/quit_signals.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

// SDL turns SIGTERM into its quit event once it has started; before that,
// and after it has stopped, SIGTERM and these signals keep their default
// end, so the signal itself is raised again.
static void forward_to_terminate(int signal_number) {
    struct sigaction term = {};
    sigaction(SIGTERM, nullptr, &term);
    bool sdl_catches = (term.sa_flags & SA_SIGINFO) ? term.sa_sigaction != nullptr
                                                    : term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN;
    if (sdl_catches) {
        kill(getpid(), SIGTERM);
        return;
    }
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void host_install_quit_signals() {
    struct sigaction action = {};
    action.sa_handler = forward_to_terminate;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGHUP, SIGQUIT}) {
        // A signal the caller chose to ignore (nohup) stays ignored.
        struct sigaction old = {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}
