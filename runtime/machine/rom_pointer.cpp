/*
 * Turns a 24-bit CPU address into a pointer to the byte behind it. snes_rom_pointer tries CX4 RAM,
 * then cartridge ROM. A miss is reported at most once per machine, then answered with the start of
 * the ROM or a spare byte, so the result is not null.
 */
#include <cstdio>

#include "runtime/common/runtime_options.h"
#include "runtime/coproc/cx4.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/recomp_bus_decode.h"
#include "runtime/machine/snes.h"

// What a miss answers on a machine built without a ROM (or without a
// machine); whatever is written there is lost.
static uint8_t s_no_rom_byte;

void bus_set_program_position(BusProgramPosition position) {
    if (g_snes) g_snes->program_position = position;
}

static void report_first_miss(Snes* snes, uint32_t address) {
    // Set before the option is checked, so a miss with reporting off also uses up the single
    // report.
    snes->rom_miss_reported = true;
    if (!g_runtime_options.offrails_stderr) return;
    const char* func = "<none>";
    uint32_t interp_pc = 0;
    if (snes->program_position) snes->program_position(&func, &interp_pc);
    const CpuState& c = snes->cpu_state;
    fprintf(stderr, "[off-rails-romptr] addr=$%06X PB=$%02X DB=$%02X S=$%04X func=%s interp=$%06X\n", address, c.PB,
            c.DB, c.S, func, interp_pc);
}

uint8_t* snes_rom_pointer(uint32_t address) {
    uint8_t bank = static_cast<uint8_t>(address >> 16);
    uint16_t a = static_cast<uint16_t>(address);
    Snes* snes = g_snes;
    if (!snes) return &s_no_rom_byte;
    Cart* cart = snes->cart;
    if (cart) {
        if (cart->cartType == kCartCx4 && bus_expansion(bank, a)) {
            if (uint8_t* p = cx4_ram_pointer(cart->cx4, a)) return p;
        }
        // Banks $7E and $7F are work RAM, so they go straight to the miss path.
        if (bank != 0x7E && bank != 0x7F) {
            if (uint8_t* p = cart_rom_pointer(cart, bank, a)) return p;
        }
    }
    if (!snes->rom_miss_reported) report_first_miss(snes, address);
    return cart && cart->rom ? cart->rom : &s_no_rom_byte;
}
