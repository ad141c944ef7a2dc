// A slice that wrote nothing, read no polled address and ended quiescent is
// replayed, not interpreted, when the next slice starts from the same
// registers. A step that read only plain ROM depends on nothing but the
// core, so its result, cost and charges are those recorded; a step that
// read anything else runs for real, and when its result is not the recorded
// one the run goes on interpreting from there. What depends on the time
// (the IRQ and deadline exits, the catch-up, the APU) runs at every step;
// so do the step rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/cpu/cpu.h"

struct Cart;

constexpr int kReplaySteps = 128;

// The part of the core a step changes: its registers, flags and lines,
// laid out as in the Cpu from A to brk_diag (which no step changes), so
// that one copy moves it and it has no padding to compare.
struct ReplayCore {
    uint16_t A, X, Y, S, PC, D;
    uint8_t PB, DB;
    uint8_t flag_c, flag_z, flag_v, flag_n, flag_i, flag_d, flag_x, flag_m, flag_e;
    uint8_t irq, nmi, waiting, stopped, brk_diag;
};
constexpr size_t kReplayCoreFrom = offsetof(Cpu, A);
static_assert(sizeof(ReplayCore) == 28 && offsetof(Cpu, brk_diag) + 1 - kReplayCoreFrom == sizeof(ReplayCore),
              "the replay core spans the Cpu from A to brk_diag");
static_assert(offsetof(Cpu, PB) - kReplayCoreFrom == offsetof(ReplayCore, PB) &&
                  offsetof(Cpu, flag_c) - kReplayCoreFrom == offsetof(ReplayCore, flag_c) &&
                  offsetof(Cpu, stopped) - kReplayCoreFrom == offsetof(ReplayCore, stopped),
              "the replay core's fields lie where the Cpu's do");

constexpr uint32_t kInterpNoAddress = 0xFFFFFFFF;

// A live step's one decoded read that a replay may stand in for: of memory
// or a register whose value can be looked at without the read's effects,
// which are few and known (interp_peek.h).
enum class InterpPeek : uint8_t { kNone, kWram, kRdnmi };

struct ReplayStep {
    ReplayCore core;  // the core after the step
    uint32_t pc;
    uint32_t expected_pc;
    uint32_t cost;  // CPU cycles
    uint32_t accesses;
    uint64_t bus_cycles;
    uint32_t last_access;  // the cartridge's, after the step
    uint8_t op;
    uint8_t open_bus;
    bool live;  // read more than plain ROM: run for real
    // Steps not live, or live with a peek, from this one on, this one
    // counted (made when the record becomes valid).
    uint8_t quiet_run;
    InterpPeek peek;  // a live step's one decoded read, at peek_address, answered peek_value
    uint8_t peek_value;
    uint32_t peek_address;
};

struct SliceReplay {
    bool recording;
    bool valid;  // steps[0..count) led from entry to the quiescent exit
    ReplayCore entry;
    const Cart* cart;
    uint8_t fastrom;
    bool quiet_runs;  // some step begins a run of two or more such steps (quiet_run)
    int count;
    ReplayStep steps[kReplaySteps];
};

inline ReplayCore replay_core_of(const Cpu& c) {
    ReplayCore r;
    memcpy(&r, reinterpret_cast<const uint8_t*>(&c) + kReplayCoreFrom, sizeof r);
    return r;
}

inline void replay_load_core(Cpu* c, const ReplayCore& r) {
    memcpy(reinterpret_cast<uint8_t*>(c) + kReplayCoreFrom, &r, sizeof r);
}

// Three words and a half compared at once.
inline bool replay_core_equal(const ReplayCore& a, const ReplayCore& b) {
    uint64_t x[3], y[3];
    uint32_t x_tail, y_tail;
    memcpy(x, &a, sizeof x);
    memcpy(y, &b, sizeof y);
    memcpy(&x_tail, reinterpret_cast<const uint8_t*>(&a) + sizeof x, sizeof x_tail);
    memcpy(&y_tail, reinterpret_cast<const uint8_t*>(&b) + sizeof y, sizeof y_tail);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x_tail ^ y_tail)) == 0;
}

// A console reset or a new machine forgets the record.
inline void interp_replay_forget(SliceReplay* replay) {
    replay->recording = false;
    replay->valid = false;
}
