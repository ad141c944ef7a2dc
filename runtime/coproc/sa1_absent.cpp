// The SA-1 is not modelled yet: no record is made, and the entry points
// behave as they do for a null record.
#include "runtime/coproc/sa1.h"

Sa1* sa1_create(uint8_t*, uint32_t, uint8_t*, uint32_t) { return nullptr; }
void sa1_destroy(Sa1*) {}
void sa1_reset(Sa1*) {}
void sa1_serialize(Sa1*, StateStream*) {}
uint8_t sa1_cpu_read(Sa1*, uint8_t, uint16_t, uint8_t open_bus) { return open_bus; }
void sa1_cpu_write(Sa1*, uint8_t, uint16_t, uint8_t) {}
uint8_t* sa1_map_pointer(Sa1*, uint8_t, uint16_t) { return nullptr; }
void sa1_set_cpu_address(Sa1*, uint32_t) {}
void sa1_run(Sa1*, uint64_t) {}
bool sa1_irq_to_cpu(const Sa1*) { return false; }
