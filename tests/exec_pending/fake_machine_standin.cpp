/*
 * Defines the machine's globals and functions for tests that link without the real units. Most
 * calls only append a line of text to a shared log, which tests search afterwards, and reads give
 * fixed answers. The cartridge's address decoding is the part that computes something, because ROM
 * reads and mirrors depend on it. Building a machine releases the previous one, zeroes the state,
 * wires up the globals and empties the log, so it has to come before the accesses under test.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/audio/apu.h"
#include "runtime/audio/apu_timing.h"
#include "runtime/audio/audio_stats.h"
#include "runtime/audio/msu1.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/dma.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_bus.h"
#include "runtime/machine/snes_frame.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_widescreen.h"
#include "tests/exec/fake_machine.h"

std::vector<std::string> g_fake_calls;
uint8_t g_fake_apu_ports[4];

// Both numbers are passed on whatever the format uses, as printf ignores surplus arguments. Tests
// must spell the result exactly, with upper-case hex and leading zeros: a cartridge read at
// $1F:6000 is logged as cart_r 1F6000.
static void record(const char* fmt, unsigned a = 0, unsigned b = 0) {
    char text[64];
    snprintf(text, sizeof text, fmt, a, b);
    g_fake_calls.push_back(text);
}

bool fake_called(const std::string& call) {
    for (const std::string& c : g_fake_calls)
        if (c == call) return true;
    return false;
}

// Machine core.
Snes* g_snes;
uint8_t g_ram[0x20000];
CpuState g_cpu_state;
void snes_catch_up(Snes*, uint64_t t) { record("catch_up %u", static_cast<unsigned>(t)); }
void snes_apu_catchup(Snes*) { record("apu_catchup"); }
void snes_dram_refresh_catchup() {}

// Machine bus.
uint8_t g_hdmaen_last;
uint8_t snes_read(Snes*, uint32_t a) {
    record("snes_read %04X", a);
    return 0;
}
void snes_write(Snes*, uint32_t a, uint8_t v) { record("snes_write %04X=%02X", a, v); }
// The fixed answers differ between units, 0x77 here, 0x42 for CPU I/O, 0x5A for the PPU and 0xC4
// for the cartridge, so a value read tells who gave it.
uint8_t snes_read_bbus(Snes*, uint8_t a) {
    record("bbus_r %02X", a);
    return 0x77;
}
void snes_write_bbus(Snes*, uint8_t a, uint8_t v) { record("bbus_w %02X=%02X", a, v); }
uint8_t snes_read_cpu_io(Snes*, uint16_t a) {
    record("cpuio_r %04X", a);
    return 0x42;
}
void snes_write_cpu_io(Snes*, uint16_t a, uint8_t v) { record("cpuio_w %04X=%02X", a, v); }

// Cartridge: the plain maps, enough to decode ROM and mirrors.
uint8_t* cart_rom_pointer(Cart* cart, uint8_t bank, uint16_t a) {
    if (!cart || !cart->rom) return nullptr;
    // Bit 6 of the bank marks $40-$7F and $C0-$FF, where the lower half counts as ROM too.
    bool rom_area = a >= 0x8000 || (bank & 0x40);
    if (bank == 0x7E || bank == 0x7F || !rom_area) return nullptr;
    uint32_t offset;
    if (cart->cartType == kCartHirom) {
        offset = (static_cast<uint32_t>(bank & 0x3F) << 16) | a;
    } else {
        // With save RAM fitted, the lower half of banks $70 and up, and of their mirrors from $F0,
        // gives no ROM.
        if (cart->sram_size && a < 0x8000 && (bank & 0x7F) >= 0x70) return nullptr;
        // Each bank supplies 32 KB, so $81:8001 becomes 1 << 15 | 1 = 0x8001. Every type other
        // than kCartHirom is decoded this way.
        offset = (static_cast<uint32_t>(bank & 0x7F) << 15) | (a & 0x7FFF);
    }
    // The mask mirrors the ROM over larger offsets and needs a rom_size that is a power of two.
    return &cart->rom[offset & (cart->rom_size - 1)];
}
uint8_t cart_read(Cart*, uint8_t bank, uint16_t a) {
    record("cart_r %06X", static_cast<unsigned>(bank) << 16 | a);
    return 0xC4;
}
void cart_write(Cart*, uint8_t bank, uint16_t a, uint8_t v) {
    record("cart_w %06X=%02X", static_cast<unsigned>(bank) << 16 | a, v);
}
void cart_note_access(Cart* cart, uint8_t bank, uint16_t a) { cart->last_access = bank << 16 | a; }
void cart_sync(Cart*, uint64_t t) { record("cart_sync %u", static_cast<unsigned>(t)); }

// Picture unit.
Ppu* g_ppu;
void ppu_write_register(Ppu*, uint8_t r, uint8_t v) { record("ppu_w %02X=%02X", r, v); }
uint8_t ppu_read_register(Ppu*, uint8_t r) {
    record("ppu_r %02X", r);
    return 0x5A;
}
void ppu_set_pal_flag(Ppu*, uint8_t f) { record("pal %u", f); }
void ppu_set_widescreen(Ppu*, uint32_t n) { record("widescreen %u", n); }
void ppu_set_widescreen_margin(Ppu*, uint32_t n) { record("margin %u", n); }

// DMA.
Dma* g_dma;
uint8_t dma_read_reg(Dma*, uint16_t a) {
    record("dma_r %04X", a);
    return 0;
}
void dma_write_reg(Dma*, uint16_t a, uint8_t v) { record("dma_w %04X=%02X", a, v); }

// Sound unit.
ApuTiming g_apu_timing;
ApuPortWriteHook g_apu_port_hooks[kApuPortHookCapacity];
int g_apu_port_hook_count;
void apu_step_cycle(Apu*) { record("apu_step"); }
bool apu_queue_port_write(Apu*, int port, uint8_t v, uint64_t) {
    record("apu_queue %u=%02X", port, v);
    return true;
}
void apu_write_port_direct(Apu*, int port, uint8_t v) { record("apu_direct %u=%02X", port, v); }
uint8_t apu_cpu_port_value(const Apu*, int port) {
    record("apu_port %u", port);
    return g_fake_apu_ports[port & 3];
}
uint64_t apu_target_cycles() { return 0; }
bool apu_sync_to(uint64_t) {
    record("apu_sync");
    return true;
}
void apu_touch_advance() { record("apu_touch"); }
uint8_t apu_port_read_hooks(uint16_t, uint8_t v) { return v; }
void audio_stats_set_context(uint8_t) {}
void apu_stats_cpu_port_write(int, uint8_t) {}
bool msu1_active() { return false; }
uint8_t msu1_read_register(uint16_t) { return 0; }
void msu1_write_register(uint16_t, uint8_t) {}

// Frame road.
GameInfo* g_game_info;
uint32_t g_frame_counter;
jmp_buf g_frame_jmp;
SnesFrameEndHook g_frame_end_hook;
bool g_frames_started;
uint8_t* g_rom;
uint8_t* g_sram;
int32_t g_sram_size;
void snes_set_game_info(GameInfo* info) { g_game_info = info; }

static Snes s_snes;
static Cart s_cart;

void fake_machine_build(uint8_t cart_type, uint32_t rom_size, uint32_t sram_size) {
    // Must run before s_cart is zeroed, or the pointers to the old buffers would be lost.
    fake_machine_free();
    memset(&s_snes, 0, sizeof s_snes);
    memset(&s_cart, 0, sizeof s_cart);
    memset(g_ram, 0, sizeof g_ram);
    cpu_state_init(&g_cpu_state, g_ram);
    g_snes = &s_snes;
    s_snes.wram = g_ram;
    if (cart_type) {
        s_snes.cart = &s_cart;
        s_cart.cartType = cart_type;
        s_cart.rom = static_cast<uint8_t*>(malloc(rom_size));
        s_cart.rom_size = rom_size;
        // Neighbouring bytes differ by 7, starting 3, 10, 17, and the pattern repeats every 256
        // bytes.
        for (uint32_t i = 0; i < rom_size; i++) s_cart.rom[i] = static_cast<uint8_t>(i * 7 + 3);
        if (sram_size) s_cart.sram = static_cast<uint8_t*>(calloc(1, sram_size));
        s_cart.sram_size = sram_size;
        g_rom = s_cart.rom;
        g_sram = s_cart.sram;
        g_sram_size = static_cast<int32_t>(sram_size);
    }
    g_fake_calls.clear();
}

// Can be called repeatedly, as a test's teardown and the next build both do: the pointers are
// nulled and free accepts null.
void fake_machine_free() {
    free(s_cart.rom);
    free(s_cart.sram);
    s_cart.rom = nullptr;
    s_cart.sram = nullptr;
    g_rom = nullptr;
    g_sram = nullptr;
    g_sram_size = 0;
    g_snes = nullptr;
}

Cart* fake_cart() { return g_snes ? g_snes->cart : nullptr; }

// The register context's reset values.
void cpu_state_init(CpuState* s, uint8_t* wram) {
    memset(s, 0, sizeof *s);
    s->S = 0x01FF;
    // 0x34 has the bits for m (0x20), x (0x10) and i (0x04) set, in step with the separate flags
    // below; e has no bit in P.
    s->P = 0x34;
    s->flag_m = s->flag_x = s->flag_e = s->flag_i = 1;
    s->wram = wram;
}
