// A machine record around one sound unit, for tests that drive the APU from
// the main CPU's side (guest time, port accesses, frames).
#pragma once
#include <cstdint>

#include "runtime/audio/apu.h"

// Installs g_snes over a freshly reset unit, puts the master clock at 0,
// resets the APU timing and chooses the guest clock.
Apu* apu_machine_fixture(bool guest_clock);

// Master cycles whose guest time is exactly the given APU cycles.
uint64_t apu_machine_master_for(uint64_t apu_cycles);
