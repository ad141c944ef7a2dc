/*
 * Defines the global Dma pointer, which is null at startup.
 */
#include "runtime/machine/dma.h"

Dma* g_dma;
