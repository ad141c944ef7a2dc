/*
 * Reports a fixed save state version, 10, whatever the caller has selected.
 */
#include "runtime/machine/snes.h"

uint32_t snes_state_version_get() { return 10; }
