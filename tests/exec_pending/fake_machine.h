// A recording stand-in of the machine units the recompiled-code bus calls:
// a cartridge with plain LoROM/HiROM maps, and a log of every call into the
// PPU, DMA, CPU I/O, B-bus and APU.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Cart;

extern std::vector<std::string> g_fake_calls;
extern uint8_t g_fake_apu_ports[4];

// Builds g_snes with a cart of the type over a ROM of rom_size bytes
// (byte i = i * 7 + 3) and save RAM of sram_size bytes; type 0 means no cart.
void fake_machine_build(uint8_t cart_type, uint32_t rom_size, uint32_t sram_size);
void fake_machine_free();
Cart* fake_cart();
bool fake_called(const std::string& call);
