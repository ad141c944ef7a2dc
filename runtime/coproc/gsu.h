// What the cartridge asks of the SuperFX. Every entry point accepts a null
// record: it then does nothing and reads answer the caller's open-bus value
// (0 where the caller gives none).
#pragma once
#include <cstdint>

struct Gsu;
struct StateStream;

// Works on the cartridge's ROM and save RAM in place; copies neither.
Gsu* gsu_create(uint8_t* rom, uint32_t rom_size, uint8_t* sram, uint32_t sram_size);
void gsu_destroy(Gsu* gsu);
void gsu_reset(Gsu* gsu);
// Main-CPU access to $3000-$32FF (registers and cache RAM).
uint8_t gsu_read_register(Gsu* gsu, uint16_t address);
void gsu_write_register(Gsu* gsu, uint16_t address, uint8_t value);
// SuperFX RAM at an offset (17 bits for banks $70/$71/$F0/$F1, 13 bits for
// the $6000-$7FFF window).
uint8_t gsu_cpu_ram_read(Gsu* gsu, uint32_t offset, uint8_t open_bus);
void gsu_cpu_ram_write(Gsu* gsu, uint32_t offset, uint8_t value);
// ROM at a linear ROM offset.
uint8_t gsu_cpu_rom_read(Gsu* gsu, uint32_t offset, uint8_t open_bus);
void gsu_catch_up(Gsu* gsu, uint64_t master_time);
void gsu_serialize(Gsu* gsu, StateStream* s);

// One SuperFX run: master times (the stop 0 while it runs) and the start
// address (PBR << 16 | R15).
struct GsuRunRecord {
    uint64_t start_master;
    uint64_t stop_master;
    uint32_t start_address;
};
// The newest min(n, runs ever opened, 4,096) rows, oldest first; the count.
int gsu_export_run_history(GsuRunRecord* rows, int n);
