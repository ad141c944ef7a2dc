// The S-DD1's bank mapper: four 1 MB ROM blocks chosen by $4804-$4807 in
// banks $C0-$FF, and the LoROM area below them.
#include <cstdio>

#include "runtime/common/runtime_options.h"
#include "runtime/coproc/sdd1.h"
#include "runtime/coproc/sdd1_record.h"

namespace {

uint32_t mmc_page(const Sdd1* s, uint32_t address) {
    return (uint32_t)(s->banks[(address >> 20) & 3] & 0x0F) << 20 | (address & 0xFFFFF);
}

// The pages whose mapping the bank-map trace follows.
bool traced_page(uint32_t address) {
    return (address >= 0xC20000 && address <= 0xC20FFF) || (address >= 0xC2D000 && address <= 0xC2DFFF) ||
           (address >= 0xCA6000 && address <= 0xCA6FFF);
}

}  // namespace

int32_t sdd1_mmc_offset(Sdd1* s, uint32_t address) {
    if (!s || !s->rom) return -1;
    address &= 0xFFFFFF;
    uint32_t offset = mmc_page(s, address);
    if (g_runtime_options.mmc_map && traced_page(address))
        fprintf(stderr, "[MMC_MAP] addr24=%06X off=%06X p4=%02X p5=%02X p6=%02X p7=%02X\n", address, offset,
                s->banks[0], s->banks[1], s->banks[2], s->banks[3]);
    return offset < s->rom_size ? (int32_t)offset : -1;
}

uint8_t sdd1_mmc_read(Sdd1* s, uint32_t address) {
    address &= 0xFFFFFF;
    uint32_t offset = mmc_page(s, address);
    bool inside = s->rom && offset < s->rom_size;
    uint8_t byte = inside ? s->rom[offset] : 0;
    // The trace shows a read beyond the ROM as $FF, set apart from a ROM
    // byte 0; the read itself answers 0.
    if (sdd1_trace_line(kSdd1TraceMmcRead))
        fprintf(stderr,
                "[SDD1_MMC_READ] addr24=%06X -> linear_off=%06X rom_size=%u byte=%02X (r4804=%02X r4805=%02X "
                "r4806=%02X r4807=%02X)\n",
                address, offset, s->rom_size, inside ? byte : 0xFF, s->banks[0], s->banks[1], s->banks[2],
                s->banks[3]);
    return byte;
}

uint8_t sdd1_rom_byte(Sdd1* s, uint32_t address) { return s ? sdd1_mmc_read(s, address) : 0; }

int32_t sdd1_lorom_offset(Sdd1* s, uint8_t bank, uint16_t address) {
    if (!s || !s->rom || address < 0x8000 || (bank & 0x40)) return -1;
    uint32_t b = bank & 0x7F;
    bool low_mirror = (bank & 0x7F) >= 0x20 && (bank & 0x7F) < 0x40;
    uint8_t select = bank < 0x80 ? s->banks[1] : s->banks[3];
    if (low_mirror && (select & 0x80)) b = bank & 0x1F;
    uint32_t offset = b << 15 | (address & 0x7FFF);
    return offset < s->rom_size ? (int32_t)offset : -1;
}
