// The named call stack of generated functions and interpreter frames: where
// the game is, for watchdog and crash reports and the write log.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/common/report_writer.h"

constexpr int kCallstackCapacity = 64;

// A generated function's entry frame as the caller announced it, for the
// callee's balance checks.
struct ReturnHandshake {
    bool pending;
    uint16_t entry_s;
    uint8_t frame_size;
};

struct CallStack {
    const char* names[kCallstackCapacity];  // outermost first
    int32_t depth;
    const char* current_name = "(none)";    // the function now running
    // The level whose function began a write-log call, -1 for none.
    int32_t wlog_trigger_level = -1;
    ReturnHandshake handshake;
};

extern CallStack g_callstack;

void callstack_push(const char* name);
void callstack_push_interp(const char* name);
void callstack_pop(int flag);
void callstack_pop_normal();
void callstack_pop_yield();
void callstack_print();
// The "  [%d] %s" lines of callstack_print alone, innermost first.
void callstack_print_levels();
void callstack_frame_start();
int callstack_take_return_handshake(uint16_t* entry_s, uint8_t* frame_size);
void callstack_report_stack_balance(ReportWriter* report);
void callstack_auditor_notice();
