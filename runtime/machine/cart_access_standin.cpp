/*
 * Answers cartridge reads with 0 and ROM pointers with null; writes, notes and syncs do nothing.
 */
#include "runtime/machine/cart.h"

uint8_t cart_read(Cart*, uint8_t, uint16_t) { return 0; }
void cart_write(Cart*, uint8_t, uint16_t, uint8_t) {}
uint8_t* cart_rom_pointer(Cart*, uint8_t, uint16_t) { return nullptr; }
void cart_note_access(Cart*, uint8_t, uint16_t) {}
void cart_sync(Cart*, uint64_t) {}
