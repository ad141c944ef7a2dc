// The CX4 record and the HG51B core's operations, shared by the core, the
// data ROM, the S-CPU side and the state block. 24-bit registers are held
// in 32 bits and always kept below 2^24.
#pragma once
#include <cstdint>

#include "runtime/coproc/cx4.h"

constexpr uint32_t kCx4RamSize = 3072;
constexpr uint32_t kCx4DataRomWords = 1024;
constexpr uint32_t kCx4DataRomBytes = kCx4DataRomWords * 3;
constexpr uint32_t kCx4StackDepth = 8;
constexpr uint32_t kCx4Mask24 = 0xFFFFFF;
// The HG51B clock against the master clock.
constexpr uint64_t kCx4Hz = 20000000;
constexpr uint64_t kCx4MasterHz = 21477272;

struct Cx4 {
    // Processor.
    uint16_t pb;  // 15 bits
    uint8_t pc;
    uint8_t n, z, c, v;
    uint8_t irq_flag;
    uint8_t halted;
    uint8_t irq_mask;
    uint8_t lockup;
    uint32_t a;
    uint16_t p;  // 15 bits
    uint64_t mul;  // 48 bits
    uint32_t mdr, romdr, ramdr, mar, dpr;
    uint32_t r[16];
    uint32_t stack[kCx4StackDepth];  // PB << 8 | PC

    // Program page caches.
    uint16_t cache[2][256];
    uint32_t cache_tag[2];
    uint8_t cache_page;
    uint8_t cache_lock[2];
    uint8_t cache_request;
    uint32_t rom_base;
    uint16_t program_page;  // 15 bits
    uint8_t start_pc;

    // DMA.
    uint8_t dma_active;
    uint32_t dma_source, dma_dest;
    uint16_t dma_length;

    // Wait states and the pending bus access.
    uint8_t rom_wait, ram_wait;  // 3 bits each
    uint8_t bus_pending, bus_read, bus_write;
    uint8_t bus_remaining;
    uint32_t bus_address;

    // S-CPU visible.
    uint8_t suspend;
    uint8_t suspend_cycles;
    uint8_t vectors[32];
    uint8_t bit_7f52;
    uint8_t irq_line;

    uint8_t ram[kCx4RamSize];
    uint8_t* rom;
    uint32_t rom_size;
    uint8_t* sram;
    uint32_t sram_size;

    // Clock.
    uint64_t stamp;
    int64_t owed;
    uint32_t remainder;
    bool running;
    bool rdrom_warned;

    uint32_t data_rom[kCx4DataRomWords];
    bool data_rom_ready;
};

// Core (cx4_core.cpp, cx4_bus.cpp; cx4_rdrom in cx4_data_rom.cpp).
void cx4_execute(Cx4* cx4, uint16_t opcode);
void cx4_advance_pc(Cx4* cx4);
bool cx4_cache_load(Cx4* cx4);
uint8_t cx4_bus_read(Cx4* cx4, uint32_t address);
void cx4_bus_write(Cx4* cx4, uint32_t address, uint8_t value);
void cx4_wait_step(Cx4* cx4, uint32_t n);
void cx4_dma(Cx4* cx4);
uint32_t cx4_read_special(Cx4* cx4, uint8_t index);
void cx4_write_special(Cx4* cx4, uint8_t index, uint32_t value);
void cx4_push_call(Cx4* cx4, uint8_t target, bool far, bool condition);
uint32_t cx4_shift_right(Cx4* cx4, uint32_t a, uint32_t n);
uint32_t cx4_rotate_right(Cx4* cx4, uint32_t a, uint32_t n);
uint32_t cx4_subtract(Cx4* cx4, uint32_t x, uint32_t y);
void cx4_rdrom(Cx4* cx4, uint32_t index);
// Halts; raises the IRQ flag and line unless masked.
void cx4_halt_with_irq(Cx4* cx4);

// S-CPU registers, by address & $3FF (cx4_registers.cpp).
uint8_t cx4_read_register(Cx4* cx4, uint16_t offset);
void cx4_write_register(Cx4* cx4, uint16_t offset, uint8_t value);
