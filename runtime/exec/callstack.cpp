/*
 * Keeps the names of the running functions on a fixed stack for reports, and uses the same pushes
 * and pops to begin and end a write-log call. Pushes and pops work on g_callstack, where
 * current_name follows the innermost level. callstack_frame_start empties the stack for a new
 * frame, drops a handshake nobody took and arms the watchdog.
 */
#include "runtime/exec/callstack.h"

#include <cstdlib>
#include <cstring>

#include "runtime/common/runtime_options.h"
#include "runtime/exec/watchdog.h"
#include "runtime/hooks.h"

CallStack g_callstack;

void callstack_push(const char* name) {
    if (g_callstack.depth < kCallstackCapacity) {
        int32_t level = g_callstack.depth;
        // The pointer is stored, not the text, so a name must stay valid while it is on the stack.
        g_callstack.names[g_callstack.depth++] = name;
        // A level already set blocks nested matches, so the outermost matching function owns the
        // whole write-log call.
        if (g_callstack.wlog_trigger_level < 0 && name && g_hooks.write_log.active()) {
            const std::string& prefix = g_runtime_options.wlog_func_prefix;
            if (strncmp(name, prefix.c_str(), prefix.size()) == 0) {
                g_callstack.wlog_trigger_level = level;
                g_hooks.write_log.begin_call(name);
            }
        }
    } else if (g_runtime_options.stack_cap_abort) {
        fprintf(stderr, "\n[recomp-stack-cap] next=%s depth=%d\n", name ? name : "(null)", g_callstack.depth);
        callstack_print();
        // abort need not flush open streams, so the report is pushed out first.
        fflush(stderr);
        abort();
    }
    g_callstack.current_name = name;
}

void callstack_push_interp(const char* name) { callstack_push(name); }

void callstack_pop(int /*flag*/) {
    if (g_callstack.depth > 0) {
        // A call begun at level 2 ends when depth is 3, as its own function leaves. With no call
        // the level is -1, and the sum 0 cannot equal a positive depth.
        if (g_callstack.depth == g_callstack.wlog_trigger_level + 1) {
            g_hooks.write_log.end_call();
            g_callstack.wlog_trigger_level = -1;
        }
        g_callstack.depth--;
        g_callstack.current_name = g_callstack.depth > 0 ? g_callstack.names[g_callstack.depth - 1] : "(none)";
    } else {
        g_callstack.current_name = "(none)";
    }
}

void callstack_pop_normal() { callstack_pop(0); }
void callstack_pop_yield() { callstack_pop(1); }

void callstack_print_levels() {
    // Innermost first; the printed index counts from the innermost level.
    for (int32_t i = 0; i < g_callstack.depth; i++)
        fprintf(stderr, "  [%d] %s\n", i, g_callstack.names[g_callstack.depth - 1 - i]);
}

void callstack_print() {
    fprintf(stderr, "Recomp call stack (%d deep):\n", g_callstack.depth);
    callstack_print_levels();
}

void callstack_frame_start() {
    g_callstack.depth = 0;
    g_callstack.handshake.pending = false;
    watchdog_arm();
}

int callstack_take_return_handshake(uint16_t* entry_s, uint8_t* frame_size) {
    // A handshake can be taken once; without one the outputs stay untouched.
    if (!g_callstack.handshake.pending) return 0;
    *entry_s = g_callstack.handshake.entry_s;
    *frame_size = g_callstack.handshake.frame_size;
    g_callstack.handshake.pending = false;
    return 1;
}

void callstack_report_stack_balance(ReportWriter* report) {
    report_put(report, "  \"stack_balance\": [],\n");
    report_put(report, "  \"stack_balance_disabled\": true,\n");
}

void callstack_auditor_notice() {
    fputs("=== stack-balance auditor: disabled ===\n", stderr);
    fflush(stderr);
}
