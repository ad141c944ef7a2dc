/*
 * Creates, resets and saves the sound CPU core, and holds its cycle table and the traced form of a
 * step. A core fresh from spc_create has only its bus and trace switch set; spc_reset or a state
 * load gives it a PC. A step looks up the opcode's base cycles before executing, because a taken
 * branch adds to that count. The PSW helpers convert between one byte per flag, as the core works,
 * and the packed byte that goes on the stack.
 */
#include "runtime/audio/spc700.h"

#include <cstdlib>

#include "runtime/audio/apu.h"
#include "runtime/audio/spc700_trace.h"
#include "runtime/common/runtime_options.h"
#include "runtime/common/state_stream.h"

// EI ($A0) and DI ($C0) are 2 here; SLEEP and STOP count 3 for the
// instruction that halts.
const uint8_t kSpcCycleTable[256] = {
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6, 8,
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4, 6,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5, 4,
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3, 8,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6, 6,
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4, 3,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5, 5,
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 6,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4, 5,
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4, 4,
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 4,
    2, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4, 9,
    2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 5, 5, 2, 2, 6, 3,
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4, 3,
    2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4, 3,
};

Spc* spc_create(Apu* apu) {
    Spc* spc = static_cast<Spc*>(calloc(1, sizeof(Spc)));
    if (!spc) return nullptr;
    spc->bus = apu;
    spc->trace = g_runtime_options.spc_trace ? 1 : 0;
    return spc;
}

void spc_reset(Spc* spc) {
    // The wipe below also clears the bus pointer, which the vector reads still need.
    Apu* bus = spc->bus;
    *spc = Spc{};
    spc->bus = bus;
    spc->trace = g_runtime_options.spc_trace ? 1 : 0;
    uint8_t lo = apu_bus_read(bus, 0xFFFE);
    uint8_t hi = apu_bus_read(bus, 0xFFFF);
    spc->PC = static_cast<uint16_t>(lo | (hi << 8));
}

// Relies on each flag being exactly 0 or 1; a larger value would spill into its neighbour's bit. N
// and C alone give 0x81.
uint8_t spc_pack_psw(const Spc* spc) {
    return static_cast<uint8_t>(spc->N << 7 | spc->V << 6 | spc->P << 5 | spc->B << 4 |
                                spc->H << 3 | spc->I << 2 | spc->Z << 1 | spc->C);
}

void spc_unpack_psw(Spc* spc, uint8_t psw) {
    spc->N = (psw >> 7) & 1;
    spc->V = (psw >> 6) & 1;
    spc->P = (psw >> 5) & 1;
    spc->B = (psw >> 4) & 1;
    spc->H = (psw >> 3) & 1;
    spc->I = (psw >> 2) & 1;
    spc->Z = (psw >> 1) & 1;
    spc->C = psw & 1;
}

uint8_t spc_step_traced(Spc* spc) {
    uint16_t address = spc->PC;
    uint8_t opcode = apu_bus_read(spc->bus, address);
    spc->PC = static_cast<uint16_t>(address + 1);
    spc_trace_record(address, opcode);
    spc->cycles = kSpcCycleTable[opcode];
    spc_execute(spc, opcode);
    if (spc->halted) spc_trace_report_halt(address, opcode);
    return spc->cycles;
}

// One chunk serves both directions: it is filled from the core, then either written out or
// overwritten by the stream. The bus, cycles and trace switch are not part of the state.
void spc_serialize(Spc* spc, StateStream* stream) {
    uint8_t chunk[kSpcStateSize] = {
        spc->A, spc->X, spc->Y, spc->SP,
        static_cast<uint8_t>(spc->PC & 0xFF), static_cast<uint8_t>(spc->PC >> 8),
        spc->C, spc->Z, spc->V, spc->N, spc->I, spc->H, spc->P, spc->B, spc->halted,
    };
    stream->transfer(stream, chunk, sizeof(chunk));
    // A failed read leaves the core as it was.
    if (stream->writing || stream->error) return;
    spc->A = chunk[0];
    spc->X = chunk[1];
    spc->Y = chunk[2];
    spc->SP = chunk[3];
    spc->PC = static_cast<uint16_t>(chunk[4] | (chunk[5] << 8));
    // Masking restores the 0-or-1 rule whatever the loaded byte holds.
    spc->C = chunk[6] & 1;
    spc->Z = chunk[7] & 1;
    spc->V = chunk[8] & 1;
    spc->N = chunk[9] & 1;
    spc->I = chunk[10] & 1;
    spc->H = chunk[11] & 1;
    spc->P = chunk[12] & 1;
    spc->B = chunk[13] & 1;
    spc->halted = chunk[14] ? 1 : 0;
}
