/*
 * Defines a null machine pointer and a zeroed frame counter for code that refers to them.
 */
#include "runtime/machine/snes.h"

Snes* g_snes = nullptr;
uint32_t g_frame_counter = 0;
