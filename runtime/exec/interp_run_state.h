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

// The ring's slots, filed in turn by step count; the buckets a key's hash
// files it under, one bit of a mask per slot.
constexpr int kSpinSlots = 64;
constexpr int kSpinBucketBits = 6;
constexpr int kSpinBuckets = 1 << kSpinBucketBits;
static_assert((kSpinSlots & (kSpinSlots - 1)) == 0 && kSpinSlots <= 64, "the slots are the bits of one mask");
constexpr uint8_t kSpinUnfiled = 255;
// A state counts as a repeat of a record filed at most this many steps
// before it.
constexpr int32_t kSpinRepeatSteps = 256;

// A record can only match while the bus write and polled read counts are
// those it holds; both only grow, so once either moves every record filed
// before is dead. The ring keeps the live slots in a mask.
struct SpinRing {
    SpinKey keys[kSpinSlots];
    uint32_t step[kSpinSlots];
    uint8_t repeat[kSpinSlots];
    uint8_t slot_bucket[kSpinSlots];  // kSpinUnfiled = not filed under a bucket
    uint64_t bucket_masks[kSpinBuckets];
    uint64_t live;  // slots filed at the current counts
    uint64_t live_writes, live_polled;
};

// The bridge's 65816: its step reaches the bridge's bus through the
// overloads of interp_core_bus.h, a plain Cpu's path through the callbacks
// a run's start sets to the same accesses.
struct BridgeCore : Cpu {};

constexpr int kInterpHeadSteps = 8;
constexpr int kInterpTraceSteps = 256;

// Set up in place for each run; the arrays are written before they are read
// (head and trace entries below their counts, spin slots in the live mask).
struct InterpRun {
    BridgeCore cpu{};
    CpuState* state = nullptr;
    uint32_t entry_pc = 0;
    uint16_t entry_s = 0;
    bool scheduler = false;   // a scheduler slice, not a plain run
    bool ends_at_rti = false;
    bool coproc_irq = false;  // the board's coprocessor adds IRQ sources to the machine's own
    bool observed = false;    // a trace, a watch or coverage looks at every step
    bool watched = false;     // TESSERA_IBRWATCH covers this run
    int32_t step_cap = 0;
    int32_t steps = 0;       // steps since the last progress (the step cap counts these)
    uint32_t steps_run = 0;  // steps since the run started
    bool have_prev = false;
    uint32_t prev_pc = 0;
    uint8_t prev_op = 0;
    uint32_t expected_pc = 0;
    uint64_t write_mark = 0, poll_mark = 0;
    uint64_t polled_at_start = 0;
    uint32_t head_pc[kInterpHeadSteps];
    uint8_t head_op[kInterpHeadSteps];
    int head_count = 0;
    uint32_t trace_pc[kInterpTraceSteps];
    uint8_t trace_op[kInterpTraceSteps];
    long trace_total = 0;
    const WaitLoop* wait_loop = nullptr;  // the title's, for scheduler runs
    uint8_t wait_bank = 0;
    uint16_t wait_pc = 0;
    SpinRing spin;
};

// Loads the core's registers and flags from the context (PB and PC stay).
void interp_load_registers(Cpu* cpu, const CpuState* state);
// The run's core counters added to the machine's S-CPU totals, and cleared:
// before a hand-off to generated code (which may run the interpreter
// again) and at the run's end.
void interp_fold_counters(InterpRun* run);
// Ends the run after a spin exit or the wait-loop fast path: context
// written, APU flushed.
void interp_finish_exit(InterpRun* run);

// Spin detection and the wait-loop fast path, before a scheduler step.
void interp_spin_clear(SpinRing* ring);
// The quiescent exit: resume row at the current PC, context written, APU flushed.
void interp_spin_exit(InterpRun* run);

constexpr uint64_t kSpinHashK = 0x9E3779B97F4A7C15ull;

// The key is built from the fields the core has just stored one by one:
// reading them back as whole words would wait on those stores. The flags
// are 0 or 1, so one bit each keeps keys equal exactly when the states are.
inline SpinKey interp_spin_key(const Cpu& c) {
    SpinKey k;
    k.w[0] = (uint64_t)c.A | (uint64_t)c.X << 16 | (uint64_t)c.Y << 32 | (uint64_t)c.S << 48;
    uint32_t flags = (uint32_t)c.flag_c | (uint32_t)c.flag_z << 1 | (uint32_t)c.flag_v << 2 | (uint32_t)c.flag_n << 3 |
                     (uint32_t)c.flag_i << 4 | (uint32_t)c.flag_d << 5 | (uint32_t)c.flag_x << 6 |
                     (uint32_t)c.flag_m << 7 | (uint32_t)c.flag_e << 8;
    k.w[1] = (uint64_t)c.PC | (uint64_t)c.D << 16 | (uint64_t)c.PB << 32 | (uint64_t)c.DB << 40 |
             (uint64_t)flags << 48;
    return k;
}

// The bucket only narrows the scan: a candidate is compared key by key, and
// equal keys always share a bucket.
inline uint32_t interp_spin_bucket(const SpinKey& k) {
    return (uint32_t)((((k.w[0] * kSpinHashK) ^ k.w[1]) * kSpinHashK) >> (64 - kSpinBucketBits));
}

// Files the step's machine state; true when it is the second repeat of an
// earlier one, and the run must end (status 1). Inline: it runs before
// every scheduler step, inside the run loop. Without Exits it only files
// (states known not to end the run: those of a replayed slice).
template <bool Exits>
__attribute__((always_inline)) inline bool interp_spin_step(InterpRun* run, uint64_t write_count, uint64_t polled_read_count) {
    SpinRing& ring = run->spin;
    if (write_count != ring.live_writes || polled_read_count != ring.live_polled) {
        ring.live = 0;
        ring.live_writes = write_count;
        ring.live_polled = polled_read_count;
    }
    const SpinKey key = interp_spin_key(run->cpu);
    const uint32_t bucket = interp_spin_bucket(key);
    const uint32_t step = (uint32_t)run->steps;
    uint8_t repeat = 0;
    // Lowest slot first; a stored repeat count is 0 or 1, since a second
    // repeat ends the run before it is filed.
    for (uint64_t mask = ring.bucket_masks[bucket] & ring.live; mask; mask &= mask - 1) {
        int candidate = __builtin_ctzll(mask);
        uint32_t filed = ring.step[candidate];
        const SpinKey& other = ring.keys[candidate];
        if (filed == 0 || (int32_t)(step - filed) > kSpinRepeatSteps ||
            ((other.w[0] ^ key.w[0]) | (other.w[1] ^ key.w[1])) != 0)
            continue;
        if (Exits && ring.repeat[candidate]) {
            interp_spin_exit(run);
            return true;
        }
        repeat = 1;
        break;
    }
    int slot = (int)(step & (kSpinSlots - 1));
    uint8_t old = ring.slot_bucket[slot];
    if (old != kSpinUnfiled) ring.bucket_masks[old] &= ~(1ull << slot);
    ring.bucket_masks[bucket] |= 1ull << slot;
    ring.slot_bucket[slot] = (uint8_t)bucket;
    ring.keys[slot] = key;
    ring.step[slot] = step;
    ring.repeat[slot] = repeat;
    ring.live |= 1ull << slot;
    return false;
}
// What the wait-loop fast path did at the run's wait loop.
enum class WaitLoopPass : uint8_t {
    kNotApplicable,  // the loop's conditions do not hold: the step runs as usual
    kRunEnds,        // an IRQ or the deadline came: the run ends
    kLeft,           // left past its BEQ: counts as one step, interpretation goes on
};
WaitLoopPass interp_wait_loop_fast_path(InterpRun* run);

__attribute__((always_inline)) inline bool interp_spin_check(InterpRun* run, uint64_t write_count, uint64_t polled_read_count) {
    return interp_spin_step<true>(run, write_count, polled_read_count);
}

__attribute__((always_inline)) inline void interp_spin_file(InterpRun* run, uint64_t write_count, uint64_t polled_read_count) {
    interp_spin_step<false>(run, write_count, polled_read_count);
}
