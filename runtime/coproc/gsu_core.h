// The SuperFX record and its instruction core: the GSU's own bus map, the
// clock charges of its accesses, the code cache, the one-byte pipeline and
// the PLOT pixel caches. The host side (gsu_host.cpp) reads and writes the
// record's fields directly for the main CPU.
#pragma once
#include <cstdint>

#include "runtime/coproc/gsu.h"

// SFR bits.
constexpr uint16_t kSfrZ = 1u << 1;
constexpr uint16_t kSfrCy = 1u << 2;
constexpr uint16_t kSfrS = 1u << 3;
constexpr uint16_t kSfrOv = 1u << 4;
constexpr uint16_t kSfrGo = 1u << 5;
constexpr uint16_t kSfrRomRead = 1u << 6;
constexpr uint16_t kSfrAlt1 = 1u << 8;
constexpr uint16_t kSfrAlt2 = 1u << 9;
constexpr uint16_t kSfrB = 1u << 12;
constexpr uint16_t kSfrIrq = 1u << 15;

// SCMR bits.
constexpr uint8_t kScmrRan = 1u << 3;
constexpr uint8_t kScmrRon = 1u << 4;

// CFGR bits.
constexpr uint8_t kCfgrFastMultiply = 1u << 5;
constexpr uint8_t kCfgrIrqMask = 1u << 7;

// The smallest grant a step is started on.
constexpr int64_t kGsuStepGrant = 6;
constexpr uint16_t kGsuNoTileRow = 0xFFFF;

// One row of eight pixels waiting to be written into its tile.
struct GsuPixelCache {
    uint16_t key;       // (y << 5) | (x >> 3), kGsuNoTileRow when none
    uint8_t pending;    // bit k set: slot k holds a pixel
    uint8_t pixels[8];  // slot 7 is the leftmost pixel
};

struct Gsu {
    uint8_t* rom;
    uint32_t rom_size, rom_mask;
    uint8_t* ram;
    uint32_t ram_size, ram_mask;

    uint16_t r[16];
    // Set whenever the register is written. R15's means the step changed the
    // program counter; R14's starts a ROM buffer read after the step.
    uint8_t written[16];
    uint16_t sfr;
    uint8_t pbr, rombr, rambr;
    uint16_t cbr;
    uint8_t scbr, scmr, colr, por, bramr, vcr, cfgr, clsr;
    uint8_t pipeline;  // the next opcode, already fetched
    uint16_t last_ram_address;
    uint8_t sreg, dreg;

    uint32_t rom_timer;
    uint8_t rom_byte;
    uint32_t ram_timer;
    uint16_t ram_address;
    uint8_t ram_byte;

    uint8_t cache[512];
    uint8_t line_valid[32];
    GsuPixelCache primary, secondary;

    uint64_t stamp;   // master time granted up to
    int64_t budget;   // master cycles granted and not yet spent
    uint8_t irq_line;

    // Steps run with GO set since creation; not part of the state.
    uint64_t steps;
};

// Master cycles of one ROM or RAM access.
inline uint32_t gsu_memory_cycles(const Gsu* gsu) { return gsu->clsr ? 5 : 6; }

inline void gsu_write_reg(Gsu* gsu, unsigned n, uint16_t value) {
    gsu->r[n] = value;
    gsu->written[n] = 1;
}

// The end of a buffer's countdown: the ROM byte read, the RAM byte written.
void gsu_rom_buffer_done(Gsu* gsu);
void gsu_ram_buffer_done(Gsu* gsu);

// Charges master cycles: both buffers count down, the budget drops.
inline void gsu_tick(Gsu* gsu, uint32_t cycles) {
    if (gsu->rom_timer) {
        if (cycles < gsu->rom_timer) gsu->rom_timer -= cycles;
        else gsu_rom_buffer_done(gsu);
    }
    if (gsu->ram_timer) {
        if (cycles < gsu->ram_timer) gsu->ram_timer -= cycles;
        else gsu_ram_buffer_done(gsu);
    }
    gsu->budget -= cycles;
}

inline void gsu_wait_rom_buffer(Gsu* gsu) {
    if (gsu->rom_timer) gsu_tick(gsu, gsu->rom_timer);
}
inline void gsu_wait_ram_buffer(Gsu* gsu) {
    if (gsu->ram_timer) gsu_tick(gsu, gsu->ram_timer);
}

void gsu_step(Gsu* gsu);
void gsu_execute(Gsu* gsu, uint8_t opcode);
uint8_t gsu_fetch(Gsu* gsu);
uint8_t gsu_rom_read(const Gsu* gsu, uint32_t address);
uint8_t gsu_ram_read(Gsu* gsu, uint16_t address);
void gsu_ram_write_request(Gsu* gsu, uint16_t address, uint8_t value);
// An instruction byte that is not in a valid cache line: the line filled,
// or the byte read from the bus outside the cache window.
uint8_t gsu_cache_miss(Gsu* gsu, uint16_t pc);
inline uint8_t gsu_cache_fill(Gsu* gsu, uint16_t pc) {
    uint16_t d = (uint16_t)(pc - gsu->cbr);
    if (d < 512 && gsu->line_valid[d >> 4]) {
        gsu_tick(gsu, gsu->clsr ? 1 : 2);
        return gsu->cache[d];
    }
    return gsu_cache_miss(gsu, pc);
}
void gsu_cache_invalidate(Gsu* gsu);
// Steps while GO is set and the budget covers a step, at most max_steps;
// returns the steps run.
uint32_t gsu_run(Gsu* gsu, uint32_t max_steps);

// PLOT hardware (gsu_plot.cpp).
uint32_t gsu_plot_address(const Gsu* gsu, uint8_t x, uint8_t y);
void gsu_plot_flush(Gsu* gsu, GsuPixelCache* cache);
void gsu_plot(Gsu* gsu);
void gsu_rpix(Gsu* gsu);

// The end of a run (STOP, or the main CPU clearing GO): closes the newest
// run-history row when this record opened it.
void gsu_close_run(Gsu* gsu);
