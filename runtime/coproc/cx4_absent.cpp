// The CX4 is not modelled yet: no record is made, and the entry points
// behave as they do for a null record.
#include "runtime/coproc/cx4.h"

Cx4* cx4_create(uint8_t*, uint32_t, uint8_t*, uint32_t) { return nullptr; }
bool cx4_load_firmware(Cx4*, const char*) { return false; }
void cx4_reset(Cx4*) {}
void cx4_catch_up(Cx4*, uint64_t) {}
void cx4_serialize(Cx4*, StateStream*) {}
uint8_t cx4_cpu_read(Cx4*, uint16_t) { return 0; }
void cx4_cpu_write(Cx4*, uint16_t, uint8_t) {}
uint8_t* cx4_ram_pointer(Cx4*, uint16_t) { return nullptr; }
bool cx4_vectors_active(Cx4*) { return false; }
uint8_t cx4_vector_read(Cx4*, uint16_t) { return 0; }
int cx4_irq_pending(const Cx4*) { return 0; }
