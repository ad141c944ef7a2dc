// The line budgets of the S-DD1's traces, per process.
#include <cstdio>

#include "runtime/common/runtime_options.h"
#include "runtime/coproc/sdd1_record.h"

bool sdd1_trace_line(Sdd1TraceKind kind) {
    // The numbers stand in the order of Sdd1TraceKind, so a new kind needs its own at the same
    // place; one left out at the end would be 0 and never print.
    static int left[kSdd1TraceKindCount] = {20, 10, 30, 10, 50, 30};
    if (!g_runtime_options.sdd1_debug || left[kind] <= 0) return false;
    left[kind]--;
    return true;
}

void sdd1_trace_first16(const uint8_t* buffer, uint32_t length) {
    fprintf(stderr, "first16: ");
    for (uint32_t i = 0; i < length && i < 16; i++) fprintf(stderr, "%02X ", buffer[i]);
    fprintf(stderr, "\n");
}
