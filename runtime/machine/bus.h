// The system bus: a 24-bit S-CPU address decoded into work RAM, the B-bus
// (PPU, APU ports, WMDATA), the CPU I/O and DMA registers and the cartridge.
#pragma once
#include <cstdint>

#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"

uint8_t snes_read(Snes* snes, uint32_t address);
void snes_write(Snes* snes, uint32_t address, uint8_t value);
// The B-bus side used by DMA; only the low 8 bits of the address count.
uint8_t snes_read_bbus(Snes* snes, uint8_t address);
void snes_write_bbus(Snes* snes, uint8_t address, uint8_t value);

// The byte at bank:a of the installed machine when plain memory answers
// there (work RAM, save RAM, ROM), read without any effect: no open-bus
// update, no latch, no catch-up. False for I/O registers, coprocessor
// windows and open bus, or without a machine.
bool bus_peek8(uint8_t bank, uint16_t a, uint8_t* out);

// snes_read for the A-bus source of a transfer, with the usual sources read
// in place: work RAM, and ROM at $8000-$FFFF of a LoROM or HiROM board,
// where snes_read reaches cart_read_lorom / cart_read_hirom, neither board
// has save RAM there, and the read changes nothing. Same byte either way.
inline uint8_t snes_read_source(Snes* snes, uint8_t bank, uint16_t address) {
    if (bank == 0x7E || bank == 0x7F) return snes->wram[(uint32_t)(bank & 1) << 16 | address];
    Cart* cart = snes->cart;
    if (cart && address >= 0x8000 && (cart->cartType == kCartLorom || cart->cartType == kCartHirom)) {
        const uint8_t* p = cart_rom_pointer(cart, bank, address);
        return p ? *p : 0;
    }
    if (!(bank & 0x40) && address < 0x2000) return snes->wram[address];
    return snes_read(snes, (uint32_t)bank << 16 | address);
}
