// The local state of one bridge run, shared by the run loop and the spin
// detection that runs inside it.
#pragma once
#include <cstdint>

#include "runtime/exec/cpu.h"

struct CpuState;

// The machine a spin record compares, packed into words so that a record is
// built in registers and compared a word at a time.
struct SpinRecord {
    uint64_t where;  // PC (24 bits), A from bit 32, X from bit 48
    uint64_t regs;   // Y, S, D, then DB from bit 48 and PB from bit 56
    uint32_t flags;  // C Z V N I D M X E from bit 0 up
    uint32_t step;
    uint64_t bus_writes, polled_reads, polled_reads8, nonrom_reads;
    uint32_t repeat;
    uint32_t replay;
};

constexpr int kSpinSlots = 64;

// A record can only match while the bus write and polled read counts are
// those it holds; both only grow, so once either moves every record filed
// before is dead. The ring keeps the live slots in a mask and files a record
// under its bucket only when a later step of the same counts needs the scan.
struct SpinRing {
    SpinRecord slots[kSpinSlots];
    uint64_t bucket_masks[kSpinSlots];
    uint8_t slot_bucket[kSpinSlots];  // 255 = not filed under a bucket
    uint64_t live;                    // slots filed at the current counts
    uint64_t unhashed;                // live slots not yet filed under a bucket
    uint64_t live_writes, live_polled;
};

struct InterpRun {
    Cpu cpu;
    CpuState* state;
    uint32_t entry_pc;
    uint16_t entry_s;
    int mode;
    bool ends_at_rti;
    int32_t steps;        // steps since the last progress (the step cap counts these)
    uint32_t steps_run;   // steps since the run started
    bool have_prev;
    uint32_t prev_pc;
    uint8_t prev_op;
    uint32_t expected_pc;
    uint64_t write_mark, poll_mark;
    uint32_t head_pc[8];
    uint8_t head_op[8];
    int head_count;
    uint32_t trace_pc[256];
    uint8_t trace_op[256];
    long trace_total;
    bool watched;  // TESSERA_IBRWATCH covers this run
    SpinRing spin;
};

// Loads the core's registers and flags from the context (PB and PC stay).
void interp_load_registers(Cpu* cpu, const CpuState* state);
// Ends the run after a spin exit or the wait-loop fast path: context
// written, APU flushed.
void interp_finish_exit(InterpRun* run);

// Spin detection and the wait-loop fast path, before a scheduler step.
// Each returns true when the run must end (status 1).
void interp_spin_clear(SpinRing* ring);
bool interp_spin_check(InterpRun* run);
// 0: not applicable; 1: the run ends; 2: left the loop at $C0:84B6 (counts
// as one step, interpretation goes on).
int interp_wait_loop_fast_path(InterpRun* run);
