// Crash handlers and the post-mortem report. This build reports the crash
// on standard error only.
#pragma once
#include <cstdio>

void postmortem_on_signal(int signal_number);
void postmortem_at_exit();
void crash_test_drill();
