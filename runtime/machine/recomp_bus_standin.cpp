/*
 * Swallows APU port writes: both arguments are ignored and nothing is stored.
 */
#include "runtime/machine/recomp_bus.h"

void snes_apu_port_write(uint16_t, uint8_t) {}
