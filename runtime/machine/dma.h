// DMA and HDMA controller: what the machine record calls.
#pragma once

struct Snes;
struct Dma;

Dma* dma_create(Snes* snes);
void dma_reset(Dma* dma);
void dma_hdma_init(Dma* dma);
void dma_hdma_line(Dma* dma);
