// Address classes shared by the recompiled-code bus files.
#pragma once
#include <cstdint>

#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"

// Banks $00-$3F and $80-$BF: the system area below $8000.
inline bool bus_system_bank(uint8_t bank) { return (bank & 0x40) == 0; }
inline bool bus_low_mirror(uint8_t bank, uint16_t a) { return bus_system_bank(bank) && a < 0x2000; }
inline bool bus_io(uint8_t bank, uint16_t a) { return bus_system_bank(bank) && a >= 0x2000 && a < 0x6000; }
inline bool bus_expansion(uint8_t bank, uint16_t a) { return bus_system_bank(bank) && a >= 0x6000 && a < 0x8000; }
inline bool bus_apu_port(uint16_t a) { return a >= 0x2140 && a < 0x2180; }

// An I/O access of the CPU at offset a, for the APU's estimate before the
// frames begin: a touch, and a port touch at an APU port, in 256ths.
inline void bus_count_io_touch(uint16_t a) {
    g_snes->apu_timing.io_touches += 256;
    if (bus_apu_port(a)) g_snes->apu_timing.port_touches += 256;
}

__attribute__((always_inline)) inline Cart* bus_cart() { return g_snes ? g_snes->cart : nullptr; }
inline uint8_t bus_cart_type() {
    Cart* cart = bus_cart();
    return cart ? cart->cartType : 0;
}

// Whether a coprocessor window of the board takes this address.
inline bool bus_coproc_window(uint8_t type, uint8_t bank, uint16_t a) {
    switch (type) {
    case kCartSuperfx:
    case kCartSa1: return true;
    case kCartCx4: return bus_expansion(bank, a);
    case kCartDsp1:
    case kCartDsp1Hirom: return bus_expansion(bank, a) && (bank & 0x7F) < 0x20;
    default: return false;
    }
}

// The ROM byte a read of bank:a answers when the board maps plain ROM there
// from its fixed page table, else null (the full decode decides). Above
// $7FFF nothing but ROM answers on such a board: work RAM banks have no
// ROM pages, save RAM and coprocessor windows lie below $8000, and the
// boards whose windows cover everything (SuperFX, SA-1) map no ROM pages.
// A board without the table has only null pages.
__attribute__((always_inline)) inline const uint8_t* bus_plain_rom(uint8_t bank, uint16_t a) {
    if (!(a & 0x8000)) return nullptr;
    Cart* cart = bus_cart();
    if (!cart) return nullptr;
    const uint8_t* page = cart->rom_pages[((uint32_t)bank << 16 | a) >> 12];
    return page ? page + (a & 0xFFFu) : nullptr;
}
