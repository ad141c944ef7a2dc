// The S-DSP as the sound unit uses it.
#pragma once
#include <cstdint>

struct Dsp;
struct StateStream;

Dsp* dsp_create(uint8_t* aram);
void dsp_reset(Dsp* dsp);
uint8_t dsp_read_register(Dsp* dsp, uint8_t address);
void dsp_write_register(Dsp* dsp, uint8_t address, uint8_t value);
void dsp_sample(Dsp* dsp);
void dsp_serialize(Dsp* dsp, StateStream* stream);
uint32_t dsp_ring_available(Dsp* dsp);
uint32_t dsp_ring_write_index(Dsp* dsp);
