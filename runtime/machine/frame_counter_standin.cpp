/*
 * Defines the global frame counter, which starts at zero.
 */
#include "runtime/machine/snes.h"

uint32_t g_frame_counter;
