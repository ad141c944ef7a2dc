// The bus of generated code and the interpreter bridge: straight to work
// RAM, save RAM and host pointers into the ROM; the machine only for I/O
// registers and coprocessor windows.
#pragma once
#include <cstdint>

#include "runtime/machine/snes.h"

uint8_t bus_read8(CpuState* state, uint8_t bank, uint16_t address);
// bus_read8 of an I/O address ($2000-$5FFF of banks $00-$3F and $80-$BF),
// without the rest of the map.
uint8_t bus_read8_io(CpuState* state, uint8_t bank, uint16_t address);
// bus_read8 of an SA-1 board's plain mapped ROM, which most of the CPU's
// reads there are, without the rest of the map: true with the byte, false
// (nothing done) elsewhere.
bool bus_read8_sa1_rom(CpuState* state, uint8_t bank, uint16_t address, uint8_t* value);
uint16_t bus_read16(CpuState* state, uint8_t bank, uint16_t address);
void bus_write8(CpuState* state, uint8_t bank, uint16_t address, uint8_t value);
void bus_write16(CpuState* state, uint8_t bank, uint16_t address, uint16_t value);

// Master cycles of one CPU access above $7FFF, or anywhere outside the
// system banks: only FastROM decides, and only in banks $80-$FF.
__attribute__((always_inline)) inline uint32_t bus_rom_access_cycles(uint8_t bank) {
    return (bank & 0x80) && g_snes->fastrom ? 6 : 8;
}

// Master cycles of one CPU access; the system area below $8000 is split by
// region.
inline uint32_t bus_access_cycles(uint32_t address) {
    uint8_t bank = static_cast<uint8_t>(address >> 16);
    uint16_t a = static_cast<uint16_t>(address);
    if ((bank & 0x40) || (a & 0x8000)) return bus_rom_access_cycles(bank);
    if (a < 0x2000) return 8;
    if (a < 0x4000) return 6;
    if (a < 0x4200) return 12;
    if (a < 0x6000) return 6;
    return 8;
}
int32_t bus_sram_offset(uint8_t bank, uint16_t address);
int32_t bus_wram_offset(uint8_t bank, uint16_t address);
bool bus_mirror_same(uint32_t address);
bool bus_hirom_mirror_same(uint32_t address);

// Host pointer to the ROM byte at a 24-bit address; never null.
uint8_t* snes_rom_pointer(uint32_t address);
// The report of the first address that is not ROM (TESSERA_OFFRAILS_STDERR)
// names where the program is.
void bus_set_program_position(BusProgramPosition position);
