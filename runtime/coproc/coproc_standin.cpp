/*
 * Answers SA-1 reads with open bus and CX4 RAM lookups with null.
 */
#include "runtime/coproc/cx4.h"
#include "runtime/coproc/sa1.h"

uint8_t sa1_cpu_read(Sa1*, uint8_t, uint16_t, uint8_t open_bus) { return open_bus; }
uint8_t* cx4_ram_pointer(Cx4*, uint16_t) { return nullptr; }
