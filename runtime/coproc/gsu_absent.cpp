// The SuperFX is not modelled yet: no record is made, and the entry points
// behave as they do for a null record.
#include "runtime/coproc/gsu.h"

Gsu* gsu_create(uint8_t*, uint32_t, uint8_t*, uint32_t) { return nullptr; }
void gsu_destroy(Gsu*) {}
void gsu_reset(Gsu*) {}
uint8_t gsu_read_register(Gsu*, uint16_t) { return 0; }
void gsu_write_register(Gsu*, uint16_t, uint8_t) {}
uint8_t gsu_cpu_ram_read(Gsu*, uint32_t, uint8_t open_bus) { return open_bus; }
void gsu_cpu_ram_write(Gsu*, uint32_t, uint8_t) {}
uint8_t gsu_cpu_rom_read(Gsu*, uint32_t, uint8_t open_bus) { return open_bus; }
void gsu_catch_up(Gsu*, uint64_t) {}
void gsu_serialize(Gsu*, StateStream*) {}
int gsu_export_run_history(GsuRunRecord*, int) { return 0; }
