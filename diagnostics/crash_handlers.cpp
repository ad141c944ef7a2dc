#include "diagnostics/crash_handlers.h"

#include <cstdlib>

#include "runtime/exec/callstack.h"

void postmortem_on_signal(int signal_number) {
    fprintf(stderr, "\n*** CRASH (signal %d) in recomp func: %s ***\n", signal_number,
            g_callstack.current_name ? g_callstack.current_name : "(unknown)");
    callstack_print();
    fflush(stderr);
    _Exit(128 + signal_number);
}

void postmortem_at_exit() {}
void crash_test_drill() {}
