// The GSU's side of the cartridge: its bus map, the ROM read buffer and the
// RAM write buffer that run alongside instructions, and the code cache.
#include "runtime/coproc/gsu_core.h"

#include <cstring>

uint8_t gsu_rom_read(const Gsu* gsu, uint32_t address) {
    uint8_t bank = (uint8_t)(address >> 16);
    // Both halves of banks $00-$3F show the LoROM half of the bank.
    if (bank < 0x40) return gsu->rom[(((address >> 1) & 0x1F8000) | (address & 0x7FFF)) & gsu->rom_mask];
    if (bank < 0x60) return gsu->rom[address & gsu->rom_mask];
    if (bank == 0x70 || bank == 0x71) return gsu->ram[address & gsu->ram_mask];
    return 0;
}

void gsu_rom_buffer_done(Gsu* gsu) {
    gsu->rom_timer = 0;
    gsu->sfr &= (uint16_t)~kSfrRomRead;
    gsu->rom_byte = gsu_rom_read(gsu, (uint32_t)gsu->rombr << 16 | gsu->r[14]);
}

void gsu_ram_buffer_done(Gsu* gsu) {
    gsu->ram_timer = 0;
    gsu->ram[((uint32_t)gsu->rambr << 16 | gsu->ram_address) & gsu->ram_mask] = gsu->ram_byte;
}

// Reads see a write still in the buffer: they wait for it.
uint8_t gsu_ram_read(Gsu* gsu, uint16_t address) {
    gsu_wait_ram_buffer(gsu);
    return gsu->ram[((uint32_t)gsu->rambr << 16 | address) & gsu->ram_mask];
}

void gsu_ram_write_request(Gsu* gsu, uint16_t address, uint8_t value) {
    gsu_wait_ram_buffer(gsu);
    gsu->ram_address = address;
    gsu->ram_byte = value;
    gsu->ram_timer = gsu_memory_cycles(gsu);
}

void gsu_cache_invalidate(Gsu* gsu) { memset(gsu->line_valid, 0, sizeof gsu->line_valid); }

uint8_t gsu_cache_miss(Gsu* gsu, uint16_t pc) {
    uint32_t m = gsu_memory_cycles(gsu);
    uint32_t bank = (uint32_t)gsu->pbr << 16;
    uint16_t d = (uint16_t)(pc - gsu->cbr);
    if (d < 512) {
        unsigned line = d >> 4;
        uint16_t base = (uint16_t)((line * 16 + gsu->cbr) & 0xFFF0);
        for (unsigned i = 0; i < 16; i++) {
            gsu->cache[line * 16 + i] = gsu_rom_read(gsu, bank | (uint16_t)(base + i));
            gsu_tick(gsu, m);
        }
        gsu->line_valid[line] = 1;
        return gsu->cache[d];
    }
    // Code in RAM shares the bus with the write buffer, code in ROM with
    // the read buffer.
    if (gsu->pbr >= 0x60) gsu_wait_ram_buffer(gsu);
    else gsu_wait_rom_buffer(gsu);
    gsu_tick(gsu, m);
    return gsu_rom_read(gsu, bank | pc);
}
