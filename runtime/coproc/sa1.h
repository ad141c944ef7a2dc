// What the cartridge asks of the SA-1. Every entry point accepts a null
// record: it then does nothing, reads answer the caller's open-bus value and
// pointers are null.
#pragma once
#include <cstdint>

struct Sa1;
struct StateStream;

// The save RAM becomes the SA-1's BW-RAM.
Sa1* sa1_create(uint8_t* rom, uint32_t rom_size, uint8_t* sram, uint32_t sram_size);
void sa1_destroy(Sa1* sa1);
void sa1_reset(Sa1* sa1);
// The save block. In the lead form (state version 14 on) its stamp field
// holds how far the chip ran past the master time it was brought to, which
// the rebase after a load keeps; before, the absolute stamp, whose lead is
// lost.
void sa1_serialize(Sa1* sa1, StateStream* s, bool lead_form);
uint8_t sa1_cpu_read(Sa1* sa1, uint8_t bank, uint16_t address, uint8_t open_bus);
void sa1_cpu_write(Sa1* sa1, uint8_t bank, uint16_t address, uint8_t value);
uint8_t* sa1_map_pointer(Sa1* sa1, uint8_t bank, uint16_t address);
// Whether the main CPU's read of bank:address is of plain mapped ROM,
// which sa1_cpu_read answers from the image without the rest of the map
// (no vector replaces the byte); most of its reads are.
bool sa1_cpu_reads_plain_rom(const Sa1* sa1, uint8_t bank, uint16_t address);
// That read, as sa1_cpu_read makes it.
uint8_t sa1_cpu_read_plain_rom(Sa1* sa1, uint8_t bank, uint16_t address);
// The main CPU's last 24-bit bus address, recorded before a run.
void sa1_set_cpu_address(Sa1* sa1, uint32_t address);
void sa1_run(Sa1* sa1, uint64_t master_time);
// After a create, reset or state load: the SA-1 counts its time from this
// master time instead of catching up from the stamp it had, keeping the
// lead its last step had over the time it was brought to.
void sa1_rebase_clock(Sa1* sa1, uint64_t master_time);
bool sa1_irq_to_cpu(const Sa1* sa1);
