// A CX4 record over a small cartridge ROM and save RAM for the chip's
// own tests, with a program writer and the S-CPU's registers.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/coproc/cx4_record.h"

constexpr uint16_t op(uint32_t cls, uint32_t low10 = 0) { return (uint16_t)(cls << 10 | (low10 & 0x3FF)); }
constexpr uint16_t kNop = op(0);
constexpr uint16_t kStop = op(63);
// Program code starts at LoROM $00:8000, ROM offset 0: page PB is ROM
// offset PB * 512.
constexpr uint32_t kProgramBase = 0x008000;

struct Chip {
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x10000);
    std::vector<uint8_t> sram = std::vector<uint8_t>(0x2000);
    Cx4* cx4 = cx4_create(rom.data(), (uint32_t)rom.size(), sram.data(), (uint32_t)sram.size());
    uint64_t now = 0;

    Chip() { cx4_load_firmware(cx4, ""); }
    ~Chip() { free(cx4); }
    Chip(const Chip&) = delete;
    Chip& operator=(const Chip&) = delete;

    void put(uint32_t page, uint32_t word, uint16_t opcode) {
        rom[page * 512 + word * 2] = (uint8_t)opcode;
        rom[page * 512 + word * 2 + 1] = (uint8_t)(opcode >> 8);
    }
    void fill(uint32_t page, uint16_t opcode) {
        for (uint32_t w = 0; w < 256; w++) put(page, w, opcode);
    }
    void reg(uint16_t address, uint8_t value) { cx4_cpu_write(cx4, address, value); }
    uint8_t reg(uint16_t address) { return cx4_cpu_read(cx4, address); }
    // Program base and page set, the chip started at pc through $7F4F.
    void start(uint16_t page, uint8_t pc) {
        reg(0x7F49, (uint8_t)kProgramBase);
        reg(0x7F4A, (uint8_t)(kProgramBase >> 8));
        reg(0x7F4B, (uint8_t)(kProgramBase >> 16));
        reg(0x7F4D, (uint8_t)page);
        reg(0x7F4E, (uint8_t)(page >> 8));
        reg(0x7F4F, pc);
    }
    void run(uint64_t master_cycles) {
        now += master_cycles;
        cx4_catch_up(cx4, now);
    }
};
