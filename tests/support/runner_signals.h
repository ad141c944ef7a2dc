// Signals as a runner can hand them on to the tests it runs: nohup ignores
// SIGHUP, a start in the background SIGINT and SIGQUIT, and some CI
// wrappers block others. What a test starts must still take them all.
#pragma once
#include <signal.h>

inline constexpr int kRunnerIgnores[] = {SIGHUP, SIGINT, SIGQUIT};
inline constexpr int kRunnerBlocks[] = {SIGTERM, SIGUSR1};

// For one scope: the ignored ones for the whole process, the blocked ones
// for the calling thread (and the threads it starts meanwhile).
class RunnerSignals {
public:
    RunnerSignals();
    ~RunnerSignals();
    RunnerSignals(const RunnerSignals&) = delete;
    RunnerSignals& operator=(const RunnerSignals&) = delete;

private:
    struct sigaction before_[sizeof kRunnerIgnores / sizeof kRunnerIgnores[0]];
    sigset_t mask_before_;
};
