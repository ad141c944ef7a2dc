#include <cstdlib>

#include "runtime/ppu/ppu.h"

int g_standin_journal_flips = 0;

Ppu* ppu_create() { return static_cast<Ppu*>(calloc(1, 64)); }
void ppu_reset(Ppu*) {}
void ppu_journal_flip() { g_standin_journal_flips++; }
void ppu_journal_reset() {}
void ppu_write_register(Ppu*, uint8_t, uint8_t) {}
uint8_t ppu_read_register(Ppu*, uint8_t) { return 0; }
void ppu_set_pal_flag(Ppu*, uint8_t) {}
uint16_t ppu_vram_address(const Ppu*) { return 0; }
void ppu_journal_record(uint16_t, int32_t, uint8_t) {}
void ppu_write_log_append(uint16_t, uint8_t) {}
