// DMA and HDMA controller.
#pragma once
#include <cstdint>

struct Snes;
struct Dma;

Dma* dma_create(Snes* snes);
void dma_reset(Dma* dma);
void dma_hdma_init(Dma* dma);
void dma_hdma_line(Dma* dma);

// Who writes a picture register: 0 CPU, 1 DMA, 2 HDMA, 3 raster-journal
// replay. The PPU write log records it.
extern uint8_t g_write_source;
