// A SuperFX on its own: 64 KB of ROM holding a GSU program at $00:8000 and
// 64 KB of RAM, driven through the same entry points the cartridge uses.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "runtime/coproc/gsu_core.h"

struct GsuRig {
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x10000, 0x01);
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);
    Gsu* gsu;

    GsuRig();
    ~GsuRig();
    GsuRig(const GsuRig&) = delete;
    GsuRig& operator=(const GsuRig&) = delete;

    // Places code at GSU address $00:address (ROM offset address & $7FFF).
    void load(std::initializer_list<uint8_t> code, uint16_t address = 0x8000);
    // The main CPU's start: R15 through $301E/$301F.
    void start(uint16_t pc = 0x8000);
    // Grants master time in one catch-up; returns the stamp after it.
    uint64_t grant(uint64_t cycles);
    // Runs until STOP (GO clear) on grants of the given size; false when
    // the program is still running after max_cycles.
    bool run_to_stop(uint64_t slice = 1000, uint64_t max_cycles = 10000000);
};
