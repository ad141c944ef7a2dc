/*
 * Defines the machine pointer, null at start, and the host audio rate, 32040.0 at start.
 */
#include "runtime/machine/snes.h"

Snes* g_snes = nullptr;
double g_host_audio_rate = 32040.0;
