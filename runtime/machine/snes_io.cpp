/*
 * Routes each register access to its unit by testing address windows in order, the first match
 * winning. A read that no unit claims returns the caller's open-bus byte, and such a write is
 * dropped. Byte writes catch the machine up before routing, while reads sync just the units that
 * need it. The 16-bit forms split into two byte accesses except for APU port reads and one VRAM
 * case. All of it works on g_snes, which must be set.
 */
#include "runtime/machine/snes_io.h"

#include "runtime/audio/msu1.h"
#include "runtime/coproc/sa1.h"
#include "runtime/coproc/sdd1.h"
#include "runtime/hooks.h"
#include "runtime/machine/bus.h"
#include "runtime/machine/cpu_io.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/dma.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/recomp_bus_decode.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_widescreen.h"

// This overlaps gsu_window at 0x3000-0x32FF, so an address alone does not name the chip: callers
// test the cartridge type as well.
static inline bool sa1_window(uint16_t a) { return (a >= 0x2200 && a < 0x2400) || (a >= 0x3000 && a < 0x3800); }
static inline bool gsu_window(uint16_t a) { return a >= 0x3000 && a < 0x3300; }
static inline bool sdd1_window(uint16_t a) { return a >= 0x4800 && a < 0x4808; }

uint8_t snes_cpu_io_read(uint16_t address) { return snes_read_cpu_io(g_snes, address); }
void snes_cpu_io_write(uint16_t address, uint8_t value) { snes_write_cpu_io(g_snes, address, value); }

// Bits the CPU status registers do not drive: they read as open bus.
static inline uint8_t cpu_status_undriven(uint16_t a) {
    switch (a) {
    case 0x4210: return kRdnmiUndriven;
    case 0x4211: return 0x7F;
    case 0x4212: return 0x3E;
    default: return 0;
    }
}

uint8_t snes_io_read(uint16_t a, uint8_t open_bus) {
    // The status registers are the ones waiting loops poll; no window below
    // lies over them, so they are tested first.
    if (a >= 0x4200 && a < 0x4220) {
        uint8_t undriven = cpu_status_undriven(a);
        // Merged bit by bit: for 0x4212 the mask is 0x3E, so a register byte of 0x81 with 0x42 on
        // the bus reads as 0x81 | 0x02 = 0x83.
        return (uint8_t)((snes_cpu_io_read(a) & ~undriven) | (open_bus & undriven));
    }
    Cart* cart = bus_cart();
    uint8_t type = cart ? cart->cartType : 0;
    uint64_t now = g_snes->cpu_state.master_clock;
    if (type == kCartSa1 && cart->sa1 && sa1_window(a)) {
        cart_sync(cart, now);
        return sa1_cpu_read(cart->sa1, 0, a, open_bus);
    }
    if (a < 0x2008) return msu1_active(&g_snes->msu1) ? msu1_read_register(&g_snes->msu1, a) : open_bus;
    // Taken out ahead of the general picture range because reading it latches the beam counters:
    // the machine has to reach the present clock first, or an old position would be latched.
    if (a == 0x2137) {
        snes_catch_up(g_snes, now);
        return ppu_read_register(g_snes->ppu, 0x37);
    }
    if (type == kCartSuperfx && gsu_window(a)) {
        cart_sync(cart, now);
        return cart_read(cart, 0, a);
    }
    if (a >= 0x2100 && a < 0x2140) return ppu_read_register(g_snes->ppu, static_cast<uint8_t>(a));
    if (bus_apu_port(a)) return snes_read(g_snes, a);
    // Of 0x2180-0x2183 just the data port reads back; the other three fall through to open bus.
    if (a == 0x2180) return snes_read_bbus(g_snes, 0x80);
    if (a == 0x4016 || a == 0x4017) return snes_read_cpu_io(g_snes, a);
    if (a >= 0x4300 && a < 0x4380) return dma_read_reg(g_snes->dma, a);
    if (type == kCartSdd1 && sdd1_window(a)) {
        cart_sync(cart, now);
        return cart_read(cart, 0, a);
    }
    return open_bus;
}

uint16_t snes_io_read16(uint16_t a) {
    // An APU port pair is read by one call, and this function leaves open_bus alone on that path.
    if (bus_apu_port(a)) return snes_apu_port_read16(a);
    uint8_t lo = snes_io_read(a, g_snes->cpu_state.open_bus);
    // The low byte is what the bus holds when the high byte is read. With 0x21 on the bus and no
    // unit at either address, the result is 0x2121.
    g_snes->cpu_state.open_bus = lo;
    uint8_t hi = snes_io_read(static_cast<uint16_t>(a + 1), lo);
    g_snes->cpu_state.open_bus = hi;
    return static_cast<uint16_t>(lo | hi << 8);
}

void snes_io_write(uint16_t a, uint8_t v) {
    uint64_t now = g_snes->cpu_state.master_clock;
    // Done before the value lands, so that the time up to this write still runs with the old
    // register contents.
    snes_catch_up(g_snes, now);
    Cart* cart = bus_cart();
    uint8_t type = cart ? cart->cartType : 0;
    if (type == kCartSa1 && cart->sa1 && sa1_window(a)) {
        cart_sync(cart, now);
        cart_write(cart, 0, a, v);
    } else if (a < 0x2008) {
        if (msu1_active(&g_snes->msu1)) msu1_write_register(&g_snes->msu1, a, v);
    } else if (type == kCartSuperfx && gsu_window(a)) {
        cart_sync(cart, now);
        cart_write(cart, 0, a, v);
    } else if (a >= 0x2100 && a < 0x2140) {
        ppu_write_register(g_snes->ppu, static_cast<uint8_t>(a), v);
    } else if (bus_apu_port(a)) {
        // A true result from the filter consumes the write, and the APU port does not get it.
        if (!g_hooks.mods.filter_apu_write(a, v)) snes_apu_port_write(a, v);
    } else if (a >= 0x2180 && a < 0x2184) {
        snes_write_bbus(g_snes, static_cast<uint8_t>(a), v);
    } else if (a == 0x4016) {
        snes_cpu_io_write(a, v);  // the pad strobe
    } else if (a >= 0x4200 && a < 0x4220) {
        // The machine keeps its own copies of these two registers; the write still goes on to the
        // CPU's I/O unit below.
        if (a == 0x420C) g_snes->hdmaen_last = v;
        if (a == 0x420D) g_snes->fastrom = v & 1;
        snes_cpu_io_write(a, v);
    } else if (a >= 0x4300 && a < 0x4380) {
        dma_write_reg(g_snes->dma, a, v);
        // On this cartridge type the DMA register write goes to the coprocessor too, in addition
        // to the DMA controller.
        if (type == kCartSdd1) sdd1_shadow_dma_write(cart->sdd1, a, v);
    } else if (type == kCartSdd1 && sdd1_window(a)) {
        cart_sync(cart, now);
        cart_write(cart, 0, a, v);
    }
}

void snes_io_write16(uint16_t a, uint16_t w) {
    uint8_t lo = static_cast<uint8_t>(w), hi = static_cast<uint8_t>(w >> 8);
    uint16_t a1 = static_cast<uint16_t>(a + 1);
    Ppu* ppu = g_snes->ppu;
    if (a == 0x2118 && ppu->vram_inc_high && !ppu->vram_remap) {
        // The byte pair would store the word and step VMADD once, after the
        // high byte: do that as one store. Other VMAIN settings take the
        // register path below, which keeps their increment and remap.
        uint32_t index = ppu->vram_addr & 0x7FFF;
        // The store uses 15 address bits but the port keeps 16: with vram_addr 0x8010 and a step
        // of 32, word 0x0010 is written and vram_addr becomes 0x8030.
        ppu->vram[index] = w;
        // The store bypasses ppu_write_register, so the change count and the widescreen capture
        // are handled here.
        ppu->vram_changes++;
        ppu_wide_bg_capture_write(ppu, index, w);
        ppu->vram_addr = static_cast<uint16_t>(ppu->vram_addr + ppu->vram_step);
    } else if (bus_apu_port(a)) {
        // High port first: for 0x1234 at 0x2140, 0x12 goes to 0x2141 before 0x34 goes to 0x2140. A
        // sound program waiting on the lower port then finds the upper byte in place.
        snes_io_write(a1, hi);
        snes_io_write(a, lo);
    } else {
        // Low byte first, which register pairs depend on: a word at 0x2121 must set the palette
        // address before its high byte reaches the data port 0x2122.
        snes_io_write(a, lo);
        snes_io_write(a1, hi);
    }
}
