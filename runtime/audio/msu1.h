// MSU-1 audio and data add-on, as the CPU's I/O glue reaches it.
#pragma once
#include <cstdint>

bool msu1_active();
uint8_t msu1_read_register(uint16_t address);
void msu1_write_register(uint16_t address, uint8_t value);
