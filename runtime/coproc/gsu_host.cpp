// The main CPU's side of the SuperFX: the record's life, the register
// window at $3000-$32FF, the main CPU's view of GSU RAM and ROM while the
// GSU may own them, and the catch-up that gives the GSU master time.
#include <cstdlib>
#include <cstring>

#include "runtime/coproc/gsu_core.h"
#include "runtime/coproc/gsu_run_history.h"

namespace {

// One catch-up runs at most this many steps; the rest of the budget waits
// for the next.
constexpr uint32_t kCatchUpSteps = 2000000;

// What the main CPU reads from ROM while the GSU runs from it: the low
// bytes of the fixed vectors $0100-$010C, by the address's low four bits.
const uint8_t kRomVectorPattern[16] = {0, 1, 0, 1, 4, 1, 0, 1, 0, 1, 8, 1, 0, 1, 12, 1};

// Masks for sizes that are not a power of two keep every index inside.
uint32_t index_mask(uint32_t size) {
    uint32_t p = 1;
    while (p <= size / 2) p <<= 1;
    return p - 1;
}

void power_on(Gsu* g) {
    uint8_t* rom = g->rom;
    uint8_t* ram = g->ram;
    uint32_t rom_size = g->rom_size, ram_size = g->ram_size;
    uint64_t steps = g->steps;
    memset(g, 0, sizeof *g);
    g->rom = rom;
    g->ram = ram;
    g->rom_size = rom_size;
    g->ram_size = ram_size;
    g->rom_mask = index_mask(rom_size);
    g->ram_mask = index_mask(ram_size);
    g->steps = steps;
    g->vcr = 4;
    g->primary.key = g->secondary.key = kGsuNoTileRow;
    g->pipeline = 0x01;  // NOP
}

bool running(const Gsu* g) { return (g->sfr & kSfrGo) != 0; }

// The cache byte the main CPU sees at $3100 + offset: the one the GSU runs
// for an address whose low nine bits are the offset. Minus CBR, not plus:
// the GSU fetches pc from cache[pc - CBR].
uint16_t cache_index(const Gsu* g, uint16_t offset) { return (uint16_t)((offset - g->cbr) & 0x1FF); }

void write_sfr_low(Gsu* g, uint8_t value) {
    bool was_running = running(g);
    g->sfr = (uint16_t)((g->sfr & 0xFF00) | value);
    if (was_running && !(value & kSfrGo)) {
        // Stopped from outside: the cache starts over at CBR 0.
        g->cbr = 0;
        gsu_cache_invalidate(g);
        gsu_close_run(g);
    }
}

void write_r(Gsu* g, uint16_t a, uint8_t value) {
    unsigned n = (a >> 1) & 0x0F;
    g->r[n] = (a & 1) ? (uint16_t)((g->r[n] & 0x00FF) | value << 8) : (uint16_t)((g->r[n] & 0xFF00) | value);
    g->written[n] = 1;
    if (n == 14) {
        g->sfr |= kSfrRomRead;
        g->rom_timer = gsu_memory_cycles(g);
    }
    if (a == 0x1F) {
        g->sfr |= kSfrGo;
        gsu_run_history_open(g, g->stamp, (uint32_t)g->pbr << 16 | g->r[15]);
    }
}

}  // namespace

Gsu* gsu_create(uint8_t* rom, uint32_t rom_size, uint8_t* sram, uint32_t sram_size) {
    if (!rom || !sram || rom_size == 0 || sram_size == 0) return nullptr;
    Gsu* g = (Gsu*)calloc(1, sizeof(Gsu));
    if (!g) return nullptr;
    g->rom = rom;
    g->ram = sram;
    g->rom_size = rom_size;
    g->ram_size = sram_size;
    power_on(g);
    return g;
}

void gsu_destroy(Gsu* gsu) {
    if (!gsu) return;
    gsu_run_history_forget(gsu);
    free(gsu);
}

void gsu_reset(Gsu* gsu) {
    if (gsu) power_on(gsu);
}

uint8_t gsu_read_register(Gsu* gsu, uint16_t address) {
    if (!gsu) return 0;
    uint16_t a = address & 0x3FF;
    if (a < 0x20) {
        uint16_t r = gsu->r[(a >> 1) & 0x0F];
        return (a & 1) ? (uint8_t)(r >> 8) : (uint8_t)r;
    }
    if (a >= 0x100 && a < 0x300) return gsu->cache[cache_index(gsu, a - 0x100)];
    switch (a) {
    case 0x30: return (uint8_t)gsu->sfr;
    case 0x31: {
        uint8_t high = (uint8_t)(gsu->sfr >> 8);
        gsu->sfr &= (uint16_t)~kSfrIrq;
        gsu->irq_line = 0;
        return high;
    }
    case 0x34: return gsu->pbr;
    case 0x36: return gsu->rombr;
    case 0x3B: return gsu->vcr;
    case 0x3C: return gsu->rambr;
    case 0x3E: return (uint8_t)gsu->cbr;
    case 0x3F: return (uint8_t)(gsu->cbr >> 8);
    default: return 0;
    }
}

void gsu_write_register(Gsu* gsu, uint16_t address, uint8_t value) {
    if (!gsu) return;
    uint16_t a = address & 0x3FF;
    if (a < 0x20) {
        write_r(gsu, a, value);
        return;
    }
    if (a >= 0x100 && a < 0x300) {
        uint16_t i = cache_index(gsu, a - 0x100);
        gsu->cache[i] = value;
        // The line counts as loaded once its last byte is written.
        if ((i & 0x0F) == 0x0F) gsu->line_valid[i >> 4] = 1;
        return;
    }
    switch (a) {
    case 0x30: write_sfr_low(gsu, value); break;
    case 0x31: gsu->sfr = (uint16_t)((gsu->sfr & 0x00FF) | value << 8); break;
    case 0x33: gsu->bramr = value & 1; break;
    case 0x34:
        gsu->pbr = value & 0x7F;
        gsu_cache_invalidate(gsu);
        break;
    case 0x37: gsu->cfgr = value & 0xA0; break;
    case 0x38: gsu->scbr = value; break;
    case 0x39: gsu->clsr = value & 1; break;
    case 0x3A: gsu->scmr = value & 0x3F; break;
    default: break;
    }
}

uint8_t gsu_cpu_ram_read(Gsu* gsu, uint32_t offset, uint8_t open_bus) {
    if (!gsu || (running(gsu) && (gsu->scmr & kScmrRan))) return open_bus;
    return gsu->ram[offset & gsu->ram_mask];
}

void gsu_cpu_ram_write(Gsu* gsu, uint32_t offset, uint8_t value) {
    if (gsu) gsu->ram[offset & gsu->ram_mask] = value;
}

uint8_t gsu_cpu_rom_read(Gsu* gsu, uint32_t offset, uint8_t open_bus) {
    if (!gsu) return open_bus;
    if (running(gsu) && (gsu->scmr & kScmrRon)) return kRomVectorPattern[offset & 0x0F];
    return gsu->rom[offset & gsu->rom_mask];
}

void gsu_catch_up(Gsu* gsu, uint64_t master_time) {
    if (!gsu) return;
    uint64_t old = gsu->stamp;
    gsu->stamp = master_time;
    // Time going backwards: the budget granted for the lost stretch goes.
    if (master_time < old) {
        gsu->budget = 0;
        return;
    }
    gsu->budget += (int64_t)(master_time - old);
    if (gsu->budget < kGsuStepGrant) return;
    gsu_run(gsu, kCatchUpSteps);
    // Idle: what the buffers still owe completes, the rest of the time has
    // nothing to run.
    if (!running(gsu) && gsu->budget >= kGsuStepGrant) {
        gsu_wait_rom_buffer(gsu);
        gsu_wait_ram_buffer(gsu);
        if (gsu->budget > 0) gsu->budget = 0;
    }
}

uint64_t gsu_stamp(const Gsu* gsu) { return gsu ? gsu->stamp : 0; }

void gsu_rebase_clock(Gsu* gsu, uint64_t master_time) {
    if (gsu) gsu->stamp = master_time;
}

bool gsu_irq_pending(const Gsu* gsu) { return gsu && gsu->irq_line; }

void gsu_close_run(Gsu* gsu) {
    int64_t unspent = gsu->budget > 0 ? gsu->budget : 0;
    gsu_run_history_close(gsu, gsu->stamp - (uint64_t)unspent);
}
