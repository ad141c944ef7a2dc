// Sound-unit fixtures for tests: process-lifetime units (the machine's units
// are never freed), programs placed in audio RAM, a memory state stream.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "runtime/audio/apu.h"
#include "runtime/audio/spc700.h"
#include "runtime/common/state_stream.h"

// One of a few units kept for the whole test program, freshly reset.
Apu* apu_fixture_unit(int which = 0);

// Resets the unit, hides the boot ROM and places the bytes at address with
// the SPC700 about to start there (its first instruction on the next cycle).
void apu_fixture_load(Apu* apu, uint16_t address, std::initializer_list<uint8_t> program);
void apu_fixture_load(Apu* apu, uint16_t address, const std::vector<uint8_t>& program);

// Runs one SPC700 instruction and returns its cycles.
uint8_t apu_fixture_step(Apu* apu);

// A growable memory stream: writes append; reads consume from the start.
struct ApuFixtureStream {
    StateStream stream;
    std::vector<uint8_t> bytes;
};
void apu_fixture_stream_init(ApuFixtureStream* s, bool writing);

// The unit's whole save chunk (with the S-DSP and SPC700 chunks).
std::vector<uint8_t> apu_fixture_save(Apu* apu);
