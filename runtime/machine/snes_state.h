// The machine body of a save state: which unit writes what, in which order,
// and how older versions are read.
#pragma once
#include <cstdint>

struct Snes;
struct StateStream;

// Version 11 adds the CPU position block and the picture unit's port state,
// version 12 the raster journal.
constexpr uint32_t kStateVersionCurrent = 12;
constexpr uint32_t kStateVersionOldest = 5;

extern uint32_t g_state_version;

uint32_t snes_state_version_get();
// 0 selects the current version.
void snes_set_state_version(uint32_t version);
void snes_serialize(Snes* snes, StateStream* stream);
