// An SA-1 on its own, over a ROM and a BW-RAM the test owns, driven from
// the S-CPU side through the cartridge's entry points and run on its own
// master clock. Programs are hand-assembled into ROM at $00:8000 on.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "runtime/coproc/sa1_record.h"
#include "runtime/cpu/cpu.h"

struct Sa1Fixture {
    std::vector<uint8_t> rom;
    std::vector<uint8_t> bwram;
    Sa1* sa1 = nullptr;

    explicit Sa1Fixture(uint32_t rom_size = 0x100000, uint32_t bwram_size = 0x40000) : rom(rom_size), bwram(bwram_size) {
        // Every ROM byte tells its offset apart from its neighbours'.
        for (uint32_t i = 0; i < rom_size; i++) rom[i] = (uint8_t)(i ^ (i >> 8) * 7 ^ (i >> 16) * 13);
        sa1 = sa1_create(rom.data(), rom_size, bwram.empty() ? nullptr : bwram.data(), bwram_size);
    }
    ~Sa1Fixture() { sa1_destroy(sa1); }
    Sa1Fixture(const Sa1Fixture&) = delete;
    Sa1Fixture& operator=(const Sa1Fixture&) = delete;

    void cpu_write(uint32_t address24, uint8_t value) {
        sa1_cpu_write(sa1, (uint8_t)(address24 >> 16), (uint16_t)address24, value);
    }
    uint8_t cpu_read(uint32_t address24, uint8_t open_bus = 0xEE) {
        return sa1_cpu_read(sa1, (uint8_t)(address24 >> 16), (uint16_t)address24, open_bus);
    }
    // A write of the SA-1's own program, as its core makes it.
    void side_write(uint32_t address24, uint8_t value) { sa1_bus_write(sa1, address24, value); }
    uint8_t side_read(uint32_t address24) { return sa1_bus_read(sa1, address24); }

    // Program bytes at $00:8000 + offset (LoROM offset 0 on).
    void program(uint16_t offset, std::initializer_list<uint8_t> bytes) {
        uint32_t at = offset;
        for (uint8_t b : bytes) rom[at++] = b;
    }
    // Sets the reset vector and lets the SA-1 leave reset.
    void start(uint16_t pc) {
        cpu_write(0x002203, (uint8_t)pc);
        cpu_write(0x002204, (uint8_t)(pc >> 8));
        cpu_write(0x002200, 0x00);
    }
    // Runs the SA-1 for the given number of master cycles from its stamp.
    void run(uint64_t master_cycles) { sa1_run(sa1, sa1->stamp + master_cycles); }
};
