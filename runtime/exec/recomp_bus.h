// The bus of generated code and the interpreter bridge: straight to work
// RAM, save RAM and host pointers into the ROM; the machine only for I/O
// registers and coprocessor windows.
#pragma once
#include <cstdint>

struct CpuState;

// MEMSEL bit 0: FastROM timing in banks $80-$FF.
extern uint8_t g_fastrom;

uint8_t bus_read8(CpuState* state, uint8_t bank, uint16_t address);
uint16_t bus_read16(CpuState* state, uint8_t bank, uint16_t address);
void bus_write8(CpuState* state, uint8_t bank, uint16_t address, uint8_t value);
void bus_write16(CpuState* state, uint8_t bank, uint16_t address, uint16_t value);

uint32_t bus_access_cycles(uint32_t address);
int32_t bus_sram_offset(uint8_t bank, uint16_t address);
int32_t bus_wram_offset(uint8_t bank, uint16_t address);
bool bus_mirror_same(uint32_t address);
bool bus_hirom_mirror_same(uint32_t address);

// Host pointer to the ROM byte at a 24-bit address; never null.
uint8_t* snes_rom_pointer(uint32_t address);
