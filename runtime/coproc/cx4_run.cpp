// The CX4's life: creation, reset and the catch-up that runs it at 20 MHz
// against the master clock.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/coproc/cx4_record.h"

Cx4* cx4_create(uint8_t* rom, uint32_t rom_size, uint8_t* sram, uint32_t sram_size) {
    Cx4* cx4 = (Cx4*)calloc(1, sizeof(Cx4));
    if (!cx4) return nullptr;
    cx4->rom = rom;
    cx4->rom_size = rom ? rom_size : 0;
    cx4->sram = sram;
    cx4->sram_size = sram ? sram_size : 0;
    cx4_reset(cx4);
    return cx4;
}

void cx4_reset(Cx4* cx4) {
    if (!cx4) return;
    // Everything up to the RAM is processor and control state; the bus, the
    // data ROM and its warning stay.
    memset(cx4, 0, offsetof(Cx4, ram));
    memset(cx4->ram, 0, sizeof cx4->ram);
    cx4->halted = 1;
    cx4->bit_7f52 = 1;
    cx4->rom_wait = 3;
    cx4->ram_wait = 3;
    cx4->stamp = 0;
    cx4->owed = 0;
    cx4->remainder = 0;
    cx4->running = false;
}

void cx4_rebase_clock(Cx4* cx4, uint64_t master_time) {
    if (cx4) cx4->stamp = master_time;
}

static bool idle(const Cx4* cx4) {
    return !cx4->cache_request && !cx4->dma_active && !cx4->bus_pending && cx4->halted && !cx4->lockup &&
           !cx4->suspend;
}

// One step of the loop: whatever the chip is doing for the next cycles.
static void step(Cx4* cx4) {
    if (cx4->lockup) {
        // Nothing changes until the S-CPU writes $7F53: the time is spent.
        cx4->owed = 0;
    } else if (cx4->suspend) {
        if (cx4->suspend_cycles) {
            cx4_wait_step(cx4, cx4->suspend_cycles);
            cx4->suspend = 0;
            cx4->suspend_cycles = 0;
        } else {
            // Suspended until $7F5D: the time is spent.
            cx4->owed = 0;
        }
    } else if (cx4->cache_request) {
        cx4_cache_load(cx4);
    } else if (cx4->dma_active) {
        cx4_dma(cx4);
    } else if (cx4->halted) {
        cx4_wait_step(cx4, 1);
    } else if (cx4_cache_load(cx4)) {
        uint16_t opcode = cx4->cache[cx4->cache_page][cx4->pc];
        cx4_advance_pc(cx4);
        cx4_wait_step(cx4, 1);
        cx4_execute(cx4, opcode);
    } else {
        cx4_halt_with_irq(cx4);
    }
}

void cx4_catch_up(Cx4* cx4, uint64_t target) {
    if (!cx4 || cx4->running) return;
    uint64_t old = cx4->stamp;
    cx4->stamp = target;
    if (target <= old) return;
    // Whole seconds apart so that a long gap cannot overflow.
    uint64_t gap = target - old;
    uint64_t x = (gap % kCx4MasterHz) * kCx4Hz + cx4->remainder;
    cx4->owed += (int64_t)((gap / kCx4MasterHz) * kCx4Hz + x / kCx4MasterHz);
    cx4->remainder = (uint32_t)(x % kCx4MasterHz);
    if (cx4->owed < 1) return;
    if (idle(cx4)) {
        cx4->owed = 0;
        return;
    }
    cx4->running = true;
    uint64_t limit = (uint64_t)cx4->owed + 4096;
    uint64_t i = 0;
    for (; i < limit && cx4->owed >= 1; i++) step(cx4);
    if (i == limit && cx4->owed >= 1) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            fprintf(stderr, "[cx4] sync guard tripped — DSP is not converging\n");
        }
        cx4->owed = 0;
    }
    cx4->running = false;
}
