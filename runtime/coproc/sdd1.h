// What the cartridge and the DMA controller ask of the S-DD1. Every entry
// point accepts a null record: it then does nothing, reads answer 0, the
// offset queries answer -1 and no channel is active.
#pragma once
#include <cstdint>

struct Sdd1;
struct StateStream;

Sdd1* sdd1_create(uint8_t* rom, uint32_t rom_size, uint8_t* sram, uint32_t sram_size);
void sdd1_destroy(Sdd1* sdd1);
void sdd1_reset(Sdd1* sdd1);
void sdd1_serialize(Sdd1* sdd1, StateStream* s);
// $4800 + index; only 0, 1 and 4-7 answer non-zero.
uint8_t sdd1_read_register(const Sdd1* sdd1, int index);
void sdd1_write_register(Sdd1* sdd1, int index, uint8_t value);
// True, with the byte, when an armed channel serves the 24-bit address.
bool sdd1_cpu_read(Sdd1* sdd1, uint32_t address, uint8_t* out);
uint8_t sdd1_rom_byte(Sdd1* sdd1, uint32_t address);
int32_t sdd1_mmc_offset(Sdd1* sdd1, uint32_t address);
int32_t sdd1_lorom_offset(Sdd1* sdd1, uint8_t bank, uint16_t address);
// Byte count 0 means 65,536.
void sdd1_arm_channel(Sdd1* sdd1, int channel, uint32_t source, uint32_t count);
bool sdd1_channel_active(Sdd1* sdd1, int channel);
uint8_t sdd1_dma_read(Sdd1* sdd1, int channel, uint8_t source_bank, uint8_t b_address);
// Keeps the S-DD1's copy of the DMA channel registers in step.
void sdd1_shadow_dma_write(Sdd1* sdd1, uint16_t address, uint8_t value);
