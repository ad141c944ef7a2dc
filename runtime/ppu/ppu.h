// Picture unit and raster journal: what the machine record, the bus, DMA
// and ROM loading call.
#pragma once
#include <cstdint>

struct Ppu;

Ppu* ppu_create();
void ppu_reset(Ppu* ppu);
// reg is the low byte of a B-bus address ($21xx).
void ppu_write_register(Ppu* ppu, uint8_t reg, uint8_t value);
uint8_t ppu_read_register(Ppu* ppu, uint8_t reg);
void ppu_set_pal_flag(Ppu* ppu, uint8_t flag);
// The current VRAM word address (before remapping), for DMA diagnostics.
uint16_t ppu_vram_address(const Ppu* ppu);

// Raster journal and write log.
void ppu_journal_flip();
void ppu_journal_reset();
void ppu_journal_record(uint16_t address, int32_t line, uint8_t value);
void ppu_write_log_append(uint16_t address, uint8_t value);
