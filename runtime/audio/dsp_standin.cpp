/*
 * Keeps a register file and a frame counter behind the S-DSP interface and produces no sound.
 * Registers read back what was written, with addresses wrapping at 128, and dsp_sample only
 * advances the counter, which also serves as the number of available frames.
 */
#include <cstdlib>
#include <cstring>

#include "runtime/audio/dsp.h"
#include "runtime/machine/state_stream.h"

struct Dsp {
    uint8_t* aram;
    uint8_t regs[128];
    uint32_t ring_write;
};

Dsp* dsp_create(uint8_t* aram) {
    Dsp* dsp = static_cast<Dsp*>(calloc(1, sizeof(Dsp)));
    if (dsp) dsp->aram = aram;
    return dsp;
}
// The aram pointer stays, as only dsp_create sets it.
void dsp_reset(Dsp* dsp) {
    memset(dsp->regs, 0, sizeof(dsp->regs));
    dsp->ring_write = 0;
}
uint8_t dsp_read_register(Dsp* dsp, uint8_t address) { return dsp->regs[address & 0x7F]; }
void dsp_write_register(Dsp* dsp, uint8_t address, uint8_t value) { dsp->regs[address & 0x7F] = value; }
void dsp_sample(Dsp* dsp) { dsp->ring_write++; }
void dsp_serialize(Dsp* dsp, StateStream* stream) {
    stream->transfer(stream, dsp->regs, sizeof(dsp->regs));
    stream->transfer(stream, &dsp->ring_write, sizeof(dsp->ring_write));
}
uint32_t dsp_ring_available(Dsp* dsp) { return dsp->ring_write; }
uint32_t dsp_ring_write_index(Dsp* dsp) { return dsp ? dsp->ring_write : 0; }
