// What the cartridge asks of the DSP-1. Every entry point accepts a null
// record: it then does nothing and reads answer 0. The cartridge frees the
// record with free(), so dsp1_create allocates it with malloc/calloc.
#pragma once
#include <cstdint>

struct Dsp1;
struct StateStream;

Dsp1* dsp1_create();
// Loads the program and data ROM; a null path runs the built-in search.
bool dsp1_load_firmware(Dsp1* dsp, const char* path);
void dsp1_reset(Dsp1* dsp);
void dsp1_run(Dsp1* dsp, uint64_t master_time);
void dsp1_serialize(Dsp1* dsp, StateStream* s);
// Register select: 0 data register, 1 status register (writes ignored).
uint8_t dsp1_read(Dsp1* dsp, int select);
void dsp1_write(Dsp1* dsp, int select, uint8_t value);
