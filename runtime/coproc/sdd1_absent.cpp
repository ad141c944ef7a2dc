// The S-DD1 is not modelled yet: no record is made, and the entry points
// behave as they do for a null record.
#include "runtime/coproc/sdd1.h"

Sdd1* sdd1_create(uint8_t*, uint32_t, uint8_t*, uint32_t) { return nullptr; }
void sdd1_destroy(Sdd1*) {}
void sdd1_reset(Sdd1*) {}
void sdd1_serialize(Sdd1*, StateStream*) {}
uint8_t sdd1_read_register(const Sdd1*, int) { return 0; }
void sdd1_write_register(Sdd1*, int, uint8_t) {}
bool sdd1_cpu_read(Sdd1*, uint32_t, uint8_t*) { return false; }
uint8_t sdd1_rom_byte(Sdd1*, uint32_t) { return 0; }
int32_t sdd1_mmc_offset(Sdd1*, uint32_t) { return -1; }
int32_t sdd1_lorom_offset(Sdd1*, uint8_t, uint16_t) { return -1; }
void sdd1_arm_channel(Sdd1*, int, uint32_t, uint32_t) {}
bool sdd1_channel_active(Sdd1*, int) { return false; }
uint8_t sdd1_dma_read(Sdd1*, int, uint8_t, uint8_t) { return 0; }
void sdd1_shadow_dma_write(Sdd1*, uint16_t, uint8_t) {}
