// The parsers say what they refuse on standard output and error, once per
// bad line; a fuzz run would drown in it. The program's streams go to
// /dev/null, while libFuzzer (which took its stream at start-up) and the
// sanitizers (which write to descriptor 2) still report.
#pragma once
#include <cstdio>

inline void fuzz_quiet_program_output() {
    static const bool quiet = [] {
        stdout = fopen("/dev/null", "w");
        stderr = fopen("/dev/null", "w");
        return true;
    }();
    (void)quiet;
}
