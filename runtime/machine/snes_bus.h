// The machine's system bus: A-bus, B-bus and the CPU's own I/O registers.
#pragma once
#include <cstdint>

struct Snes;

uint8_t snes_read(Snes* snes, uint32_t address);
void snes_write(Snes* snes, uint32_t address, uint8_t value);
uint8_t snes_read_bbus(Snes* snes, uint8_t address);
void snes_write_bbus(Snes* snes, uint8_t address, uint8_t value);
uint8_t snes_read_cpu_io(Snes* snes, uint16_t address);
void snes_write_cpu_io(Snes* snes, uint16_t address, uint8_t value);

// Last value written to HDMAEN ($420C).
extern uint8_t g_hdmaen_last;
