#include "runtime/machine/dma.h"

Dma* g_dma;
uint8_t dma_read_reg(Dma*, uint16_t) { return 0; }
void dma_write_reg(Dma*, uint16_t, uint8_t) {}
