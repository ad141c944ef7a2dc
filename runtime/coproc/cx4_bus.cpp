// The bus the HG51B sees: cartridge ROM, save RAM, its own RAM and
// registers; the wait-state charges, the program page caches and the DMA.
#include "runtime/coproc/cx4_record.h"

// Routes 24-bit addresses to ROM, save RAM, chip RAM or registers, and spends the chip's cycle
// budget on the traffic. Plain reads and writes cost nothing by themselves; cache fills and DMA
// charge through cx4_wait_step, which also counts down the one pending access started by the core.
// That access therefore finishes while other work spends cycles, and owed may go below zero, to be
// made up from the next catch-up.
static bool cx4_in_rom(uint32_t address) { return (address & 0x408000) == 0x8000 || (address >> 16) >= 0xC0; }
static bool cx4_in_sram(uint32_t address) { return (address & 0xF88000) == 0x700000; }

static bool in_ram_window(uint32_t address) {
    if (address & 0x400000) return false;
    uint16_t a = (uint16_t)address;
    return (a >= 0x6000 && a < 0x6C00) || (a >= 0x7000 && a < 0x7C00);
}

static bool in_register_window(uint32_t address) {
    if (address & 0x400000) return false;
    uint16_t a = (uint16_t)address;
    return (a >= 0x6C00 && a < 0x7000) || (a >= 0x7C00 && a < 0x8000);
}

// Drops address bit 15 to pack 32 KB banks together: $018000 gives index $8000. The modulo mirrors
// small ROMs and needs a nonzero rom_size, which the caller checks.
static uint32_t rom_index(const Cx4* cx4, uint32_t address) {
    return (((address >> 1) & 0x1F8000) | (address & 0x7FFF)) % cx4->rom_size;
}

static uint32_t sram_index(const Cx4* cx4, uint32_t address) {
    return (((address >> 1) & 0x38000) | (address & 0x7FFF)) % cx4->sram_size;
}

uint8_t cx4_bus_read(Cx4* cx4, uint32_t address) {
    address &= kCx4Mask24;
    if (cx4_in_rom(address)) return cx4->rom_size ? cx4->rom[rom_index(cx4, address)] : 0;
    if (cx4_in_sram(address)) return cx4->sram_size ? cx4->sram[sram_index(cx4, address)] : 0;
    if (in_ram_window(address)) {
        uint32_t i = address & 0xFFF;
        return i < kCx4RamSize ? cx4->ram[i] : 0;
    }
    if (in_register_window(address)) return cx4_read_register(cx4, (uint16_t)(address & 0x3FF));
    return 0;
}

void cx4_bus_write(Cx4* cx4, uint32_t address, uint8_t value) {
    address &= kCx4Mask24;
    if (cx4_in_rom(address)) return;
    if (cx4_in_sram(address)) {
        if (cx4->sram_size) cx4->sram[sram_index(cx4, address)] = value;
    } else if (in_ram_window(address)) {
        uint32_t i = address & 0xFFF;
        if (i < kCx4RamSize) cx4->ram[i] = value;
    } else if (in_register_window(address)) {
        cx4_write_register(cx4, (uint16_t)(address & 0x3FF), value);
    }
}

void cx4_wait_step(Cx4* cx4, uint32_t n) {
    cx4->owed -= n;
    if (!cx4->bus_pending) return;
    if (n < cx4->bus_remaining) {
        cx4->bus_remaining = (uint8_t)(cx4->bus_remaining - n);
        return;
    }
    bool read = cx4->bus_read, write = cx4->bus_write;
    // The flags drop before the access runs, so a status read through the register window no
    // longer counts this access as busy.
    cx4->bus_pending = cx4->bus_read = cx4->bus_write = 0;
    cx4->bus_remaining = 0;
    if (read) cx4->mdr = cx4_bus_read(cx4, cx4->bus_address);
    // The address was latched at the start, but the byte is taken from MDR as it stands now.
    if (write) cx4_bus_write(cx4, cx4->bus_address, (uint8_t)cx4->mdr);
}

// Cycles one byte at the address costs.
static uint32_t access_cost(const Cx4* cx4, uint32_t address) {
    if (cx4_in_rom(address)) return cx4->rom_wait + 1u;
    if (cx4_in_sram(address)) return cx4->ram_wait + 1u;
    return 1;
}

bool cx4_cache_load(Cx4* cx4) {
    cx4->cache_request = 0;
    // A page is 256 two-byte opcodes, hence 512: pb 2 with rom_base $018000 gives tag $018400.
    uint32_t w = ((uint32_t)cx4->pb * 512 + cx4->rom_base) & kCx4Mask24;
    uint8_t current = cx4->cache_page;
    if (cx4->cache_tag[current] == w) return true;
    uint8_t other = current ^ 1;
    cx4->cache_page = other;
    if (cx4->cache_tag[other] == w) return true;
    // The page the chip came from takes the code unless it is locked (the
    // page that just ran out hands over to its neighbour this way).
    uint8_t page;
    if (!cx4->cache_lock[current]) page = current;
    else if (!cx4->cache_lock[other]) page = other;
    else return false;
    cx4->cache_page = page;
    cx4->cache_tag[page] = w;
    for (int i = 0; i < 256; i++) {
        // With rom_wait 3 a fill from ROM costs 256 * 4 = 1024 cycles.
        cx4_wait_step(cx4, access_cost(cx4, w));
        cx4->cache[page][i] = (uint16_t)(cx4_bus_read(cx4, w) | cx4_bus_read(cx4, (w + 1) & kCx4Mask24) << 8);
        w = (w + 2) & kCx4Mask24;
    }
    return true;
}

// Runs the whole transfer in one call, even past the cycles owed. The region check is made per
// byte, so a transfer can lock up midway with its earlier bytes already copied. A zero length just
// clears dma_active.
void cx4_dma(Cx4* cx4) {
    for (uint32_t i = 0; i < cx4->dma_length; i++) {
        uint32_t s = (cx4->dma_source + i) & kCx4Mask24;
        uint32_t d = (cx4->dma_dest + i) & kCx4Mask24;
        bool rom_to_rom = (cx4_in_rom(s) || s > 0xBFFFFF) && cx4_in_rom(d);
        if (rom_to_rom || (cx4_in_sram(s) && cx4_in_sram(d))) {
            // The chip hangs with the transfer still active until the S-CPU stops it.
            cx4->lockup = 1;
            return;
        }
        cx4_wait_step(cx4, access_cost(cx4, s));
        uint8_t byte = cx4_bus_read(cx4, s);
        cx4_wait_step(cx4, access_cost(cx4, d));
        cx4_bus_write(cx4, d, byte);
    }
    cx4->dma_active = 0;
}
