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

// The registers, flags and lines of the core, the part a step changes.
constexpr size_t kReplayCoreFrom = offsetof(Cpu, A);
constexpr size_t kReplayCoreSize = offsetof(Cpu, cycles) - offsetof(Cpu, A);

struct ReplayStep {
    uint8_t core[kReplayCoreSize];  // the core after the step
    uint32_t pc;
    uint32_t expected_pc;
    uint32_t cost;  // CPU cycles
    uint32_t accesses;
    uint64_t bus_cycles;
    uint32_t last_access;  // the cartridge's, after the step
    uint8_t op;
    uint8_t open_bus;
    bool live;  // read more than plain ROM: run for real
};

struct SliceReplay {
    bool recording;
    bool valid;  // steps[0..count) led from entry to the quiescent exit
    uint8_t entry[kReplayCoreSize];
    const Cart* cart;
    uint8_t fastrom;
    int count;
    ReplayStep steps[kReplaySteps];
};

inline void replay_copy_core(uint8_t* out, const Cpu& cpu) {
    memcpy(out, reinterpret_cast<const uint8_t*>(&cpu) + kReplayCoreFrom, kReplayCoreSize);
}

inline void replay_load_core(Cpu* cpu, const uint8_t* core) {
    memcpy(reinterpret_cast<uint8_t*>(cpu) + kReplayCoreFrom, core, kReplayCoreSize);
}

// A console reset or a new machine forgets the record.
inline void interp_replay_forget(SliceReplay* replay) {
    replay->recording = false;
    replay->valid = false;
}
