// A slice that wrote nothing, read no polled address and ended quiescent is
// replayed, not interpreted, when the next slice starts from the same
// registers. A step that read only plain ROM depends on nothing but the
// core, so its result, cost and charges are those recorded; a step that
// read anything else runs for real, and when its result is not the recorded
// one the run goes on interpreting from there. What depends on the time
// (the IRQ and deadline exits, the catch-up, the APU) runs at every step;
// so do the step rows.
#pragma once
#include <cstdint>

#include "runtime/cpu/cpu.h"

struct Cart;

constexpr int kReplaySteps = 128;

// The part of the core a step changes: its registers, flags and lines.
struct ReplayCore {
    uint16_t A, X, Y, S, PC, D;
    uint8_t PB, DB;
    uint8_t flag_c, flag_z, flag_v, flag_n, flag_i, flag_d, flag_x, flag_m, flag_e;
    uint8_t irq, nmi, waiting, stopped;
    bool operator==(const ReplayCore&) const = default;
};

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
};

struct SliceReplay {
    bool recording;
    bool valid;  // steps[0..count) led from entry to the quiescent exit
    ReplayCore entry;
    const Cart* cart;
    uint8_t fastrom;
    int count;
    ReplayStep steps[kReplaySteps];
};

inline ReplayCore replay_core_of(const Cpu& c) {
    return ReplayCore{c.A,      c.X,      c.Y,      c.S,      c.PC,     c.D,      c.PB,     c.DB,
                      c.flag_c, c.flag_z, c.flag_v, c.flag_n, c.flag_i, c.flag_d, c.flag_x, c.flag_m,
                      c.flag_e, c.irq,    c.nmi,    c.waiting, c.stopped};
}

inline void replay_load_core(Cpu* c, const ReplayCore& r) {
    c->A = r.A, c->X = r.X, c->Y = r.Y, c->S = r.S, c->PC = r.PC, c->D = r.D;
    c->PB = r.PB, c->DB = r.DB;
    c->flag_c = r.flag_c, c->flag_z = r.flag_z, c->flag_v = r.flag_v, c->flag_n = r.flag_n;
    c->flag_i = r.flag_i, c->flag_d = r.flag_d, c->flag_x = r.flag_x, c->flag_m = r.flag_m, c->flag_e = r.flag_e;
    c->irq = r.irq, c->nmi = r.nmi, c->waiting = r.waiting, c->stopped = r.stopped;
}

// A console reset or a new machine forgets the record.
inline void interp_replay_forget(SliceReplay* replay) {
    replay->recording = false;
    replay->valid = false;
}
