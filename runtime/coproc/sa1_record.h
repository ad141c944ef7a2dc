// The SA-1 record and the operations its files share. The register block
// is laid out byte for byte as it is saved: one byte per flag (0 or 1),
// multi-byte fields little-endian, unnamed bytes always zero.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/coproc/sa1.h"
#include "runtime/cpu/cpu.h"

// The SA-1's 65816: its step reaches the SA-1's map through the bus of
// sa1_core_bus.h, the callbacks sa1_bus_read and sa1_bus_write elsewhere.
struct Sa1Core : Cpu {};

struct Sa1Registers {
    // Written by the S-CPU.
    uint8_t irq_request;            // $2200 bit 7
    uint8_t wait;                   // $2200 bit 6
    uint8_t reset;                  // $2200 bit 5
    uint8_t nmi_request;            // $2200 bit 4
    uint8_t message_from_cpu;       // $2200 bits 0-3
    uint8_t cpu_irq_enable;         // $2201 bit 7
    uint8_t cpu_chdma_irq_enable;   // $2201 bit 5
    uint8_t unused7;
    uint16_t reset_vector;
    uint16_t nmi_vector;
    uint16_t irq_vector;
    // Written by the SA-1.
    uint8_t cpu_irq_request;        // $2209 bit 7
    uint8_t cpu_irq_vector_select;  // $2209 bit 6
    uint8_t cpu_nmi_vector_select;  // $2209 bit 4
    uint8_t message_to_cpu;         // $2209 bits 0-3
    uint8_t irq_enable;             // $220A bit 7
    uint8_t timer_irq_enable;       // $220A bit 6
    uint8_t dma_irq_enable;         // $220A bit 5
    uint8_t nmi_enable;             // $220A bit 4
    uint16_t cpu_nmi_vector;
    uint16_t cpu_irq_vector;
    uint8_t timer_linear;
    uint8_t timer_v_enable;
    uint8_t timer_h_enable;
    uint8_t unused29;
    uint16_t timer_h_compare;
    uint16_t timer_v_compare;
    uint8_t projection[4];          // blocks C, D, E, F
    uint8_t rom_bank[4];
    uint8_t cpu_bwram_bank;         // 5 bits
    uint8_t bwram_bitmap;           // SA-1 window as bitmap pixels
    uint8_t bwram_bank;             // SA-1 window, 7 bits
    uint8_t cpu_bwram_write_enable;
    uint8_t bwram_write_enable;
    uint8_t bwram_protect_code;     // protected area 256 << code bytes
    uint8_t cpu_iram_mask;
    uint8_t iram_mask;
    uint8_t dma_enable;
    uint8_t dma_priority;
    uint8_t dma_char_conversion;
    uint8_t dma_type1;
    uint8_t dma_dest_bwram;
    uint8_t dma_source;             // 0 ROM, 1 BW-RAM, 2 I-RAM, 3 none
    uint8_t cc_end;
    uint8_t cc_size;                // 0-5
    uint8_t cc_depth;               // 0 = 8, 1 = 4, 2 = 2 bits per pixel
    uint8_t unused59;
    uint32_t dma_source_address;
    uint32_t dma_dest_address;
    uint16_t dma_count;
    uint8_t bitmap_2bpp;
    uint8_t bitmap_file[16];
    uint8_t sum_mode;
    uint8_t divide_mode;
    uint8_t unused89;
    int16_t math_a;
    uint16_t math_b;
    uint8_t unused94[2];
    uint64_t math_result;           // 40 bits
    uint8_t math_overflow;
    uint8_t varlen_auto;
    uint8_t varlen_width;           // 1-16
    uint8_t varlen_bit;             // 0-7
    uint32_t varlen_address;
    // Status flags.
    uint8_t cpu_irq_flag;           // S-CPU: SA-1 IRQ
    uint8_t cpu_chdma_irq_flag;     // S-CPU: character-conversion DMA
    uint8_t irq_flag;               // SA-1: IRQ from the S-CPU
    uint8_t timer_flag;
    uint8_t dma_flag;
    uint8_t nmi_flag;
    uint16_t latch_h;
    uint16_t latch_v;
    uint8_t unused122[6];
};
static_assert(sizeof(Sa1Registers) == 128, "the register block is saved byte for byte");
static_assert(offsetof(Sa1Registers, cpu_nmi_vector) == 22 && offsetof(Sa1Registers, projection) == 34 &&
                  offsetof(Sa1Registers, dma_source_address) == 60 && offsetof(Sa1Registers, bitmap_file) == 71 &&
                  offsetof(Sa1Registers, math_a) == 90 && offsetof(Sa1Registers, math_result) == 96 &&
                  offsetof(Sa1Registers, varlen_address) == 108 && offsetof(Sa1Registers, latch_v) == 120,
              "register block layout");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the register block is saved as it lies in memory");

enum Sa1Pending : uint8_t { kSa1PendingNone = 0, kSa1PendingNmi = 1, kSa1PendingIrq = 2 };

struct Sa1 {
    uint8_t* rom;
    uint32_t rom_size;
    uint8_t* bwram;
    uint32_t bwram_size;
    Sa1Core* core;
    Sa1Registers r;
    uint8_t iram[2048];
    uint64_t stamp;   // master cycles run
    uint64_t synced;  // the master time it was last brought to (not saved)
    uint64_t instructions;
    uint32_t timer_h;  // master cycles within the line or linear period
    uint16_t timer_v;
    uint8_t cc2_row;
    uint8_t cc1_active;
    uint8_t open_bus;
    uint8_t pending;
    uint32_t extra_wait;
    uint32_t cpu_address;
    // Where each 32 KiB half-bank of the mapped ROM lies in the image, by
    // bank << 1 | address >> 15; null where the map has no ROM, or the half
    // is not one run of the image. Derived from the mapper registers (not
    // saved).
    uint8_t* rom_halves[512];
};

constexpr uint32_t kSa1SerializedSize = 2238;

// How far the last step ran past the master time the chip was brought to.
inline uint64_t sa1_lead(const Sa1* sa1) { return sa1->stamp > sa1->synced ? sa1->stamp - sa1->synced : 0; }
// The longest step: an instruction that starts a normal DMA of 65,536
// bytes at 2 wait cycles each, 2 master cycles per SA-1 cycle.
constexpr uint64_t kSa1LongestStep = 2 * (2 * 65536 + 64);

// The block reduced into a buffer: by masking for a power-of-two size,
// else by the remainder.
inline uint32_t sa1_reduce(uint32_t index, uint32_t size) {
    return (size & (size - 1)) == 0 ? index & (size - 1) : index % size;
}

// ROM mapper and the vector replacements the S-CPU sees. The halves are
// mapped again whenever the mapper registers change.
void sa1_map_rom_halves(Sa1* sa1);
// The mapped ROM byte from its half, below the vectors (the SA-1's own and
// the S-CPU's replacements), which take the long way; null elsewhere.
__attribute__((always_inline)) inline uint8_t* sa1_rom_byte(const Sa1* sa1, uint8_t bank, uint16_t address) {
    uint8_t* half = sa1->rom_halves[(uint32_t)bank << 1 | address >> 15];
    return half && address < 0xFFE0 ? half + (address & 0x7FFF) : nullptr;
}
// Where the program ROM answers, for either processor.
__attribute__((always_inline)) inline bool sa1_rom_address(uint32_t address24) {
    return (address24 & 0x408000) == 0x8000 || (address24 & 0xC00000) == 0xC00000;
}
// I-RAM of the SA-1's own map (its first 2 KiB of banks $00-$3F and
// $80-$BF mirror it too), and whether a write mask lets a byte be written.
__attribute__((always_inline)) inline bool sa1_side_iram(uint8_t bank, uint16_t address) {
    return !(bank & 0x40) && (address < 0x0800 || (address >= 0x3000 && address < 0x3800));
}
__attribute__((always_inline)) inline bool sa1_iram_write_enabled(uint8_t mask, uint16_t address) {
    return (mask >> ((address >> 8) & 7)) & 1;
}
uint8_t sa1_rom_mapped(const Sa1* sa1, uint8_t bank, uint16_t address);
uint8_t sa1_shared_read(Sa1* sa1, uint8_t bank, uint16_t address, uint8_t open_bus);
// The side-effect-free map of the variable-length port.
uint8_t sa1_rom_read(Sa1* sa1, uint32_t address24);

// BW-RAM through the protection test both processors share.
bool sa1_bwram_write_allowed(const Sa1* sa1, uint32_t index);
uint8_t sa1_bwram_read(const Sa1* sa1, uint32_t index);
void sa1_bwram_write(Sa1* sa1, uint32_t index, uint8_t value);

// The core's bus.
uint8_t sa1_bus_read(void* context, uint32_t address24);
void sa1_bus_write(void* context, uint32_t address24, uint8_t value);

void sa1_cpu_register_write(Sa1* sa1, uint16_t address, uint8_t value);
void sa1_side_register_write(Sa1* sa1, uint16_t address, uint8_t value);
uint8_t sa1_cpu_register_read(Sa1* sa1, uint16_t address, uint8_t open_bus);
uint8_t sa1_side_register_read(Sa1* sa1, uint16_t address);

// DMA, character conversion and the bitmap views.
void sa1_dma_register_write(Sa1* sa1, uint16_t address, uint8_t value);
void sa1_normal_dma(Sa1* sa1);
uint8_t sa1_char_conversion(Sa1* sa1, uint32_t bwram_index);
void sa1_char_conversion2_row(Sa1* sa1);
uint8_t sa1_bwram_bitmap_read(const Sa1* sa1, uint32_t pixel_index);
void sa1_bwram_bitmap_write(Sa1* sa1, uint32_t pixel_index, uint8_t value);

// Arithmetic unit and variable-length port.
void sa1_math_run(Sa1* sa1);
void sa1_varlen_advance(Sa1* sa1);
uint8_t sa1_varlen_read(Sa1* sa1, bool high);

// The H/V timer advanced by n master cycles; sets the timer flag on a match.
void sa1_timer_tick(Sa1* sa1, uint64_t n);
// The level of the SA-1's NMI (enable and flag); a rise is delivered once.
void sa1_nmi_update(Sa1* sa1, bool level_before);
inline bool sa1_nmi_level(const Sa1* sa1) { return sa1->r.nmi_enable && sa1->r.nmi_flag; }
// The SA-1's IRQ line: any enabled condition whose flag is set.
inline bool sa1_irq_level(const Sa1* sa1) {
    const Sa1Registers& r = sa1->r;
    return (r.timer_irq_enable && r.timer_flag) || (r.dma_irq_enable && r.dma_flag) || (r.irq_enable && r.irq_flag);
}
