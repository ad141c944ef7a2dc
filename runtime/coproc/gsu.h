// What the cartridge asks of the SuperFX. Every entry point accepts a null
// record: it then does nothing and reads answer the caller's open-bus value
// (0 where the caller gives none).
#pragma once
#include <cstdint>

struct Gsu;
struct StateStream;

// Works on the cartridge's ROM and save RAM in place; copies neither, and
// gsu_destroy frees only the record. Null when either size is 0 or the
// record cannot be allocated.
Gsu* gsu_create(uint8_t* rom, uint32_t rom_size, uint8_t* sram, uint32_t sram_size);
void gsu_destroy(Gsu* gsu);
void gsu_reset(Gsu* gsu);
// Main-CPU access to $3000-$32FF (registers and cache RAM).
uint8_t gsu_read_register(Gsu* gsu, uint16_t address);
void gsu_write_register(Gsu* gsu, uint16_t address, uint8_t value);
// SuperFX RAM at an offset (17 bits for banks $70/$71, 13 bits for the
// $6000-$7FFF window).
uint8_t gsu_cpu_ram_read(Gsu* gsu, uint32_t offset, uint8_t open_bus);
void gsu_cpu_ram_write(Gsu* gsu, uint32_t offset, uint8_t value);
// ROM at a linear ROM offset.
uint8_t gsu_cpu_rom_read(Gsu* gsu, uint32_t offset, uint8_t open_bus);
// Gives the chip the master time up to target and runs it on that budget.
void gsu_catch_up(Gsu* gsu, uint64_t master_time);
// The master time up to which time was granted; a rebase moves it without
// touching the budget (after a load, a reset or a snapshot restore).
uint64_t gsu_stamp(const Gsu* gsu);
void gsu_rebase_clock(Gsu* gsu, uint64_t master_time);
// The 696-byte state block; the chip's time goes in it relative to the
// master time, so a state holds nothing of the run's clock base.
void gsu_serialize(Gsu* gsu, StateStream* s, uint64_t master_time);
// The chip's IRQ output to the main CPU (set by STOP, cleared by reading $3031).
bool gsu_irq_pending(const Gsu* gsu);

// One GSU run, from the main CPU's start ($301F) to its STOP or abort.
struct GsuRunRecord {
    uint64_t start_master;
    uint64_t stop_master;  // 0 while the run is open
    uint32_t start_pc;     // PBR << 16 | R15
};
constexpr int kGsuRunHistoryRows = 4096;

// Copies the newest min(n, runs ever opened, 4096) runs, oldest first;
// returns how many.
int gsu_export_run_history(GsuRunRecord* rows, int n);
