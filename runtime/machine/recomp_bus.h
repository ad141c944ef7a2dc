// The recompiled-code bus and I/O glue, as far as the machine bus calls it.
#pragma once
#include <cstdint>

// The CPU-to-APU port write ($2140-$217F).
void snes_apu_port_write(uint16_t address, uint8_t value);
