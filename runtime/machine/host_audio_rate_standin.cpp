/*
 * Defines the global host audio rate, initially 32040.0.
 */
#include "runtime/machine/snes.h"

double g_host_audio_rate = 32040.0;
