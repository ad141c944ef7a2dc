// The sound CPU: an SPC700 that executes one whole instruction per step
// against the APU bus and reports the APU cycles it takes.
#pragma once
#include <cstdint>

#include "runtime/audio/apu.h"

struct StateStream;

struct Spc {
    Apu* bus;
    uint8_t A, X, Y;
    uint8_t SP;
    uint16_t PC;
    // Each flag is held as 0 or 1 in its own byte.
    uint8_t C, Z, V, N, I, H, P, B;
    uint8_t halted;   // set by SLEEP and STOP; only reset or a state load clears it
    uint8_t cycles;   // cycles of the instruction just executed; 0 while halted
    uint8_t trace;    // the trace switch when the core was made or reset
};

constexpr uint32_t kSpcStateSize = 15;

// Cycles per opcode when no branch is taken; a taken branch costs 2 more.
extern const uint8_t kSpcCycleTable[256];

Spc* spc_create(Apu* apu);
void spc_reset(Spc* spc);
// The opcode dispatcher; PC already points past the opcode byte.
void spc_execute(Spc* spc, uint8_t opcode);
// The traced form of a step.
uint8_t spc_step_traced(Spc* spc);

// Returns the cycles to let pass before the next call: 1 while halted.
// Inline: the batch loop calls it once per instruction.
inline uint8_t spc_step(Spc* spc) {
    spc->cycles = 0;
    if (spc->halted) return 1;
    if (spc->trace) return spc_step_traced(spc);
    uint16_t address = spc->PC;
    uint8_t opcode = apu_bus_read(spc->bus, address);
    spc->PC = static_cast<uint16_t>(address + 1);
    spc->cycles = kSpcCycleTable[opcode];
    spc_execute(spc, opcode);
    return spc->cycles;
}
void spc_serialize(Spc* spc, StateStream* stream);

uint8_t spc_pack_psw(const Spc* spc);
void spc_unpack_psw(Spc* spc, uint8_t psw);
