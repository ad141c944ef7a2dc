/*
 * Replaces the DMA controller with counters: the HDMA entry points only record how often they are
 * called.
 */
#include <cstdlib>

#include "runtime/machine/dma.h"

int g_standin_hdma_init_calls = 0;
int g_standin_hdma_line_calls = 0;
uint8_t g_write_source = 0;

Dma* dma_create(Snes*) { return static_cast<Dma*>(calloc(1, 64)); }
void dma_reset(Dma*) {}
void dma_hdma_init(Dma*) { g_standin_hdma_init_calls++; }
void dma_hdma_line(Dma*) { g_standin_hdma_line_calls++; }
