// What the cartridge asks of the DSP-1. Every entry point accepts a null
// record: it then does nothing and reads answer 0. The cartridge frees the
// record with free(), so dsp1_create allocates it with calloc.
#pragma once
#include <cstddef>
#include <cstdint>

struct Dsp1;
struct StateStream;

Dsp1* dsp1_create();
// Loads the program and data ROM; a null path runs the built-in search
// (TESSERA_DSP1_ROM, then the usual names here and under firmware/). When
// nothing is accepted the cartridge's problem is reported through the hooks.
bool dsp1_load_firmware(Dsp1* dsp, const char* path);
// One candidate file. Rejected sizes are noted in `why` (may be null) as
// "<path> is <n> bytes, expected 8192".
bool dsp1_read_firmware_file(Dsp1* dsp, const char* path, char* why, size_t why_size);
// Unpacks an 8,192-byte image in either byte order and resets the DSP.
// True when the image was in the standard (little-endian) order, false for
// the reversed one.
bool dsp1_unpack_firmware(Dsp1* dsp, const uint8_t* image);
void dsp1_reset(Dsp1* dsp);
// Runs the DSP up to the master time (7.6 MHz against 21,477,272 Hz).
void dsp1_run(Dsp1* dsp, uint64_t master_time);
// The DSP counts its time from here on, keeping what it still owes.
void dsp1_rebase_clock(Dsp1* dsp, uint64_t master_time);
void dsp1_serialize(Dsp1* dsp, StateStream* s);
// Register select: 0 data register, 1 status register (writes ignored).
uint8_t dsp1_read(Dsp1* dsp, int select);
void dsp1_write(Dsp1* dsp, int select, uint8_t value);
// SR as 16 bits.
uint16_t dsp1_status_register(const Dsp1* dsp);
bool dsp1_timing_trace_enabled();
