// What the cartridge and the recompiled-code bus ask of the CX4. Every entry
// point accepts a null record: it then does nothing, reads answer 0 and
// pointers are null. The cartridge frees the record with free(), so
// cx4_create allocates it with calloc.
#pragma once
#include <cstdint>

struct Cx4;
struct StateStream;

// Halted, data ROM not yet set up; null when out of memory.
Cx4* cx4_create(uint8_t* rom, uint32_t rom_size, uint8_t* sram, uint32_t sram_size);
// Sets up the data ROM: computed, then checked against the first data ROM
// file found. A path takes the place of TESSERA_CX4_ROM in the search.
bool cx4_load_firmware(Cx4* cx4, const char* path);
// The 1,024 data ROM words from their closed forms.
void cx4_synthesize_data_rom(uint32_t words[1024]);
// Compares the data ROM with one file and takes the file's words; false
// when the file cannot be opened or is too short.
bool cx4_verify_data_rom(Cx4* cx4, const char* path);
void cx4_reset(Cx4* cx4);
void cx4_catch_up(Cx4* cx4, uint64_t master_time);
// The CX4 counts its time from master_time on; owed cycles stay.
void cx4_rebase_clock(Cx4* cx4, uint64_t master_time);
void cx4_serialize(Cx4* cx4, StateStream* s);
// Main-CPU access to $6000-$7FFF of banks without bit 6.
uint8_t cx4_cpu_read(Cx4* cx4, uint16_t address);
void cx4_cpu_write(Cx4* cx4, uint16_t address, uint8_t value);
// Host pointer into the CX4 RAM for $6000-$6BFF and $7000-$7BFF, null elsewhere.
uint8_t* cx4_ram_pointer(Cx4* cx4, uint16_t address);
// While true the CX4 supplies the main CPU's $FFC0-$FFFF bytes.
bool cx4_vectors_active(Cx4* cx4);
uint8_t cx4_vector_read(Cx4* cx4, uint16_t address);
int cx4_irq_pending(const Cx4* cx4);
