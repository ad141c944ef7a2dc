#include "runtime/machine/dma.h"

uint8_t g_write_source = 0;
