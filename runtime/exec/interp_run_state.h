// The local state of one bridge run, shared by the run loop and the spin
// detection that runs inside it.
#pragma once
#include <cstdint>

#include "runtime/cpu/cpu.h"
#include "runtime/exec/wait_loop.h"

struct CpuState;

// The machine a spin record compares: the core's registers and its flags
// from C to E, one bit each (the core keeps them at 0 or 1), in two words.
// The record's counters are not kept: only records filed at the current bus
// write and polled read counts are ever scanned, so every candidate holds
// exactly the counts of the current step.
struct SpinKey {
    uint64_t w[2];
};

constexpr int kSpinSlots = 64;
constexpr uint8_t kSpinUnfiled = 255;

// A record can only match while the bus write and polled read counts are
// those it holds; both only grow, so once either moves every record filed
// before is dead. The ring keeps the live slots in a mask.
struct SpinRing {
    SpinKey keys[kSpinSlots];
    uint32_t step[kSpinSlots];
    uint8_t repeat[kSpinSlots];
    uint8_t slot_bucket[kSpinSlots];  // kSpinUnfiled = not filed under a bucket
    uint64_t bucket_masks[kSpinSlots];
    uint64_t live;  // slots filed at the current counts
    uint64_t live_writes, live_polled;
};

// Set up in place for each run; the arrays are written before they are read
// (head and trace entries below their counts, spin slots in the live mask).
struct InterpRun {
    Cpu cpu{};
    CpuState* state = nullptr;
    uint32_t entry_pc = 0;
    uint16_t entry_s = 0;
    int mode = 0;
    bool ends_at_rti = false;
    int32_t steps = 0;       // steps since the last progress (the step cap counts these)
    uint32_t steps_run = 0;  // steps since the run started
    bool have_prev = false;
    uint32_t prev_pc = 0;
    uint8_t prev_op = 0;
    uint32_t expected_pc = 0;
    uint64_t write_mark = 0, poll_mark = 0;
    uint32_t head_pc[8];
    uint8_t head_op[8];
    int head_count = 0;
    uint32_t trace_pc[256];
    uint8_t trace_op[256];
    long trace_total = 0;
    bool watched = false;  // TESSERA_IBRWATCH covers this run
    const WaitLoop* wait_loop = nullptr;  // the title's, for scheduler runs
    SpinRing spin;
};

// Loads the core's registers and flags from the context (PB and PC stay).
void interp_load_registers(Cpu* cpu, const CpuState* state);
// Ends the run after a spin exit or the wait-loop fast path: context
// written, APU flushed.
void interp_finish_exit(InterpRun* run);

// Spin detection and the wait-loop fast path, before a scheduler step.
void interp_spin_clear(SpinRing* ring);
// True when the run must end (status 1).
bool interp_spin_check(InterpRun* run);
// At the run's wait loop: 0 not applicable; 1 the run ends; 2 left the loop
// past its BEQ (counts as one step, interpretation goes on).
int interp_wait_loop_fast_path(InterpRun* run);
