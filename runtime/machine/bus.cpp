/*
 * Routes each CPU or DMA access to the memory or device that owns its address. snes_read and
 * snes_write pick out work RAM first, then the register ranges in banks without bit 6, and leave
 * the rest to the cartridge. Addresses $2100-$21FF pass through the B-bus pair, which shares the
 * self-advancing WMDATA address in snes->wmdata_addr. Work-RAM writes meet in wram_store, where an
 * installed hook sees them.
 */
#include "runtime/machine/bus.h"

#include "runtime/coproc/sdd1.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_io.h"
#include "runtime/machine/dma.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/recomp_bus_decode.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_io.h"
#include "runtime/ppu/ppu.h"

namespace {

// The offset must already lie within the 128 KB of work RAM, as nothing is checked here. The hook
// runs after the store, so it finds the new byte in memory.
void wram_store(Snes* snes, uint32_t offset, uint8_t value, const char* tag) {
    snes->wram[offset] = value;
    if (snes->wram_write_hook) snes->wram_write_hook(offset, value, tag);
}

}  // namespace

uint8_t snes_read_bbus(Snes* snes, uint8_t b) {
    if (b < 0x40) return ppu_read_register(snes->ppu, b);
    if (b < 0x80) return apu_cpu_port_read((uint16_t)(0x2100 | b));
    if (b == 0x80) {
        uint8_t value = snes->wram[snes->wmdata_addr & 0x1FFFF];
        // The address is 17 bits wide: after 0x1FFFF it wraps to 0.
        snes->wmdata_addr = (snes->wmdata_addr + 1) & 0x1FFFF;
        return value;
    }
    return 0;
}

void snes_write_bbus(Snes* snes, uint8_t b, uint8_t value) {
    if (b < 0x40) {
        ppu_write_register(snes->ppu, b, value);
    } else if (b < 0x80) {
        snes_apu_port_write((uint16_t)(0x2100 | b), value);
    } else if (b == 0x80) {
        wram_store(snes, snes->wmdata_addr & 0x1FFFF, value, "wmdata");
        snes->wmdata_addr = (snes->wmdata_addr + 1) & 0x1FFFF;
    } else if (b == 0x81) {
        snes->wmdata_addr = (snes->wmdata_addr & 0x1FF00) | value;
    } else if (b == 0x82) {
        snes->wmdata_addr = (snes->wmdata_addr & 0x100FF) | (uint32_t)value << 8;
    } else if (b == 0x83) {
        // Only bit 0 of the top byte counts. Writing 0x34, 0x12 and 0x01 to $2181-$2183 selects
        // offset 0x11234.
        snes->wmdata_addr = (snes->wmdata_addr & 0x0FFFF) | (uint32_t)(value & 1) << 16;
    }
}

uint8_t snes_read(Snes* snes, uint32_t address) {
    uint8_t bank = (address >> 16) & 0xFF;
    uint16_t a = address & 0xFFFF;
    if (bank == 0x7E || bank == 0x7F) return snes->wram[(uint32_t)(bank & 1) << 16 | a];
    // Must follow the work-RAM test, because $7E and $7F have bit 6 set as well.
    if (bank & 0x40) return cart_read(snes->cart, bank, a);
    if (a < 0x2000) return snes->wram[a];
    if (a >= 0x2100 && a < 0x2200) return snes_read_bbus(snes, a & 0xFF);
    if (a == 0x4016 || a == 0x4017 || (a >= 0x4200 && a < 0x4220)) return snes_read_cpu_io(snes, a);
    if (a >= 0x4300 && a < 0x4380) return dma_read_reg(snes->dma, a);
    return cart_read(snes->cart, bank, a);
}

void snes_write(Snes* snes, uint32_t address, uint8_t value) {
    uint8_t bank = (address >> 16) & 0xFF;
    uint16_t a = address & 0xFFFF;
    if (bank == 0x7E || bank == 0x7F) {
        wram_store(snes, (uint32_t)(bank & 1) << 16 | a, value, "snes_write");
    } else if (!(bank & 0x40)) {
        if (a < 0x2000) {
            wram_store(snes, a, value, "snes_write_mirror");
        } else if (a >= 0x2100 && a < 0x2200) {
            snes_write_bbus(snes, a & 0xFF, value);
        } else if (a == 0x4016 || (a >= 0x4200 && a < 0x4220)) {
            snes_write_cpu_io(snes, a, value);
        } else if (a >= 0x4300 && a < 0x4380) {
            dma_write_reg(snes->dma, a, value);
            Cart* cart = snes->cart;
            // An S-DD1 board is told of DMA register writes too, in addition to the DMA unit
            // itself.
            if (cart->cartType == kCartSdd1 && cart->sdd1) sdd1_shadow_dma_write(cart->sdd1, a, value);
        }
    }
    // The cartridge sees every write and drops what its map does not claim.
    cart_write(snes->cart, bank, a, value);
}

bool bus_peek8(uint8_t bank, uint16_t a, uint8_t* out) {
    if (!g_snes) return false;
    int32_t wram = bus_wram_offset(bank, a);
    if (wram >= 0) {
        *out = g_snes->wram[wram];
        return true;
    }
    int32_t sram = bus_sram_offset(bank, a);
    if (sram >= 0) {
        *out = g_snes->cart->sram[sram];
        return true;
    }
    // Register and chip windows are ruled out before the ROM lookup, so a false result leaves *out
    // untouched.
    if (bus_io(bank, a) || bus_expansion(bank, a) || bus_coproc_window(bus_cart_type(), bank, a)) return false;
    const uint8_t* rom = cart_rom_pointer(g_snes->cart, bank, a);
    if (!rom) return false;
    *out = *rom;
    return true;
}
