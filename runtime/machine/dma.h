// The eight-channel DMA and HDMA controller. General DMA runs to completion
// inside the $420B write; HDMA moves one transfer unit per channel and line,
// driven by the scheduler or by the render loop.
#pragma once
#include <cstdint>

#include "runtime/common/runtime_options.h"

struct Snes;
struct StateStream;

struct DmaChannel {
    uint8_t bAdr;         // $43x1
    uint16_t aAdr;        // $43x2-3; HDMA table start
    uint8_t src_bank;     // $43x4
    uint16_t size;        // $43x5-6; 0 = 65,536; indirect HDMA data address
    uint8_t ind_bank;     // $43x7
    uint16_t table_addr;  // $43x8-9
    uint8_t line_count;   // $43xA: bit 7 repeat, bits 0-6 lines
    uint8_t reg_43xb;     // $43xB, also at $43xF
    uint8_t dma_on;
    uint8_t hdma_on;
    uint8_t mode;         // $43x0 bits 0-2
    uint8_t fixed;        // bit 3
    uint8_t dec;          // bit 4
    uint8_t bit5;         // bit 5, stored only
    uint8_t indirect;     // bit 6
    uint8_t fromB;        // bit 7
    uint8_t hdma_transfer;
    uint8_t hdma_done;
    uint8_t unit_pos;
};

struct Dma {
    Snes* snes;
    uint8_t hdma_init_pending;  // bit per channel
    DmaChannel channels[8];
    uint32_t budget;            // transfer time left, in steps of 2
    uint8_t busy;
};

constexpr uint32_t kDmaBlockSize = 222;
constexpr uint32_t kDmaLegacyBlockSize = 216;

// B-address offsets of a transfer unit, by mode, and HDMA bytes per line.
extern const uint8_t kDmaUnitOffsets[8][4];
extern const uint8_t kHdmaUnitBytes[8];

Dma* dma_create(Snes* snes);
void dma_reset(Dma* dma);
uint8_t dma_read_reg(Dma* dma, uint16_t address);
void dma_write_reg(Dma* dma, uint16_t address, uint8_t value);
void dma_enable(Dma* dma, uint8_t value, bool hdma);
bool dma_step(Dma* dma);
// The whole armed general transfer: the effects of dma_step until it
// returns false.
void dma_run_general(Dma* dma);
void dma_transfer_byte(Dma* dma, uint16_t a_address, uint8_t a_bank, uint8_t b_address, bool from_b,
                       int channel);
void dma_hdma_init(Dma* dma);
void dma_hdma_line(Dma* dma);
void dma_hdma_line_replay(Dma* dma);
uint8_t dma_pending_hdma(const Dma* dma);
void dma_set_pending_hdma(Dma* dma, uint8_t bits);
void dma_serialize(Dma* dma, StateStream* s);
inline bool dma_debug_enabled() { return g_runtime_options.dma_debug; }
