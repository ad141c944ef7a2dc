#include "runtime/ppu/ppu.h"

void ppu_write_register(Ppu*, uint8_t, uint8_t) {}
uint8_t ppu_read_register(Ppu*, uint8_t) { return 0; }
void ppu_set_pal_flag(Ppu*, uint8_t) {}
uint16_t ppu_vram_address(const Ppu*) { return 0; }
void ppu_journal_flip() {}
void ppu_journal_record(uint16_t, int32_t, uint8_t) {}
void ppu_write_log_append(uint16_t, uint8_t) {}
