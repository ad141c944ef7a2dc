// I/O glue of the recompiled-code bus: catches the machine up and routes
// each register ($2000-$5FFF) to its unit.
#pragma once
#include <cstdint>

uint8_t snes_io_read(uint16_t address, uint8_t open_bus);
uint16_t snes_io_read16(uint16_t address);
void snes_io_write(uint16_t address, uint8_t value);
void snes_io_write16(uint16_t address, uint16_t value);

// The CPU-to-APU port write ($2140-$217F) of the machine bus.
void snes_apu_port_write(uint16_t address, uint8_t value);
uint16_t snes_apu_port_read16(uint16_t address);

uint8_t snes_cpu_io_read(uint16_t address);
void snes_cpu_io_write(uint16_t address, uint8_t value);
