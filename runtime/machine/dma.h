// DMA and HDMA controller.
#pragma once
#include <cstdint>

// Who writes a picture register: 0 CPU, 1 DMA, 2 HDMA, 3 raster-journal
// replay. The PPU write log records it.
extern uint8_t g_write_source;
