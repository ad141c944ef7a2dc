// The system bus: a 24-bit S-CPU address decoded into work RAM, the B-bus
// (PPU, APU ports, WMDATA), the CPU I/O and DMA registers and the cartridge.
#pragma once
#include <cstdint>

struct Snes;

uint8_t snes_read(Snes* snes, uint32_t address);
void snes_write(Snes* snes, uint32_t address, uint8_t value);
// The B-bus side used by DMA; only the low 8 bits of the address count.
uint8_t snes_read_bbus(Snes* snes, uint8_t address);
void snes_write_bbus(Snes* snes, uint8_t address, uint8_t value);
