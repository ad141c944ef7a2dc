/*
 * Saves the process's signal dispositions and the thread's mask on construction, and puts both
 * back on destruction.
 */
#include "tests/support/runner_signals.h"

#include <pthread.h>

RunnerSignals::RunnerSignals() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    for (size_t i = 0; i < sizeof kRunnerIgnores / sizeof kRunnerIgnores[0]; i++)
        sigaction(kRunnerIgnores[i], &ignore, &before_[i]);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int number : kRunnerBlocks) sigaddset(&blocked, number);
    pthread_sigmask(SIG_BLOCK, &blocked, &mask_before_);
}

RunnerSignals::~RunnerSignals() {
    // The mask belongs to a thread, so the object must be destroyed on the thread that made it.
    pthread_sigmask(SIG_SETMASK, &mask_before_, nullptr);
    for (size_t i = 0; i < sizeof kRunnerIgnores / sizeof kRunnerIgnores[0]; i++)
        sigaction(kRunnerIgnores[i], &before_[i], nullptr);
}
