// The picture unit as the machine record, the recompiled-code bus and the
// title layer reach it.
#pragma once
#include <cstdint>

struct Ppu;

extern Ppu* g_ppu;

Ppu* ppu_create();
void ppu_reset(Ppu* ppu);
void ppu_journal_flip();
void ppu_journal_reset();

// reg is the low byte of a B-bus address ($21xx).
void ppu_write_register(Ppu* ppu, uint8_t reg, uint8_t value);
uint8_t ppu_read_register(Ppu* ppu, uint8_t reg);
void ppu_set_pal_flag(Ppu* ppu, uint8_t flag);
