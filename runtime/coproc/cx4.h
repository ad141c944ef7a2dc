// What the cartridge and the recompiled-code bus ask of the CX4. Every entry
// point accepts a null record: it then does nothing, reads answer 0 and
// pointers are null. The cartridge frees the record with free(), so
// cx4_create allocates it with malloc/calloc.
#pragma once
#include <cstdint>

struct Cx4;
struct StateStream;

Cx4* cx4_create(uint8_t* rom, uint32_t rom_size, uint8_t* sram, uint32_t sram_size);
// Sets up the data ROM; a null path runs the built-in search.
bool cx4_load_firmware(Cx4* cx4, const char* path);
void cx4_reset(Cx4* cx4);
void cx4_catch_up(Cx4* cx4, uint64_t master_time);
void cx4_serialize(Cx4* cx4, StateStream* s);
// Main-CPU access to $6000-$7FFF of banks without bit 6.
uint8_t cx4_cpu_read(Cx4* cx4, uint16_t address);
void cx4_cpu_write(Cx4* cx4, uint16_t address, uint8_t value);
// Host pointer into the CX4 RAM for $6000-$6BFF, null elsewhere.
uint8_t* cx4_ram_pointer(Cx4* cx4, uint16_t address);
// While true the CX4 supplies the main CPU's $FFC0-$FFFF bytes.
bool cx4_vectors_active(Cx4* cx4);
uint8_t cx4_vector_read(Cx4* cx4, uint16_t address);
int cx4_irq_pending(const Cx4* cx4);
