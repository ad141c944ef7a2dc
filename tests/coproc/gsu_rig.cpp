/*
 * Drives one SuperFX for the tests: it puts a program in ROM, starts it through R15 and grants
 * time counted from the chip's own stamp until GO clears.
 */
#include "tests/coproc/gsu_rig.h"

#include <cstring>

GsuRig::GsuRig() { gsu = gsu_create(rom.data(), (uint32_t)rom.size(), ram.data(), (uint32_t)ram.size()); }

GsuRig::~GsuRig() { gsu_destroy(gsu); }

void GsuRig::load(std::initializer_list<uint8_t> code, uint16_t address) {
    memcpy(rom.data() + (address & 0x7FFF), code.begin(), code.size());
}

void GsuRig::start(uint16_t pc) {
    gsu_write_register(gsu, 0x301E, (uint8_t)pc);
    // This write must come last, because the high byte of R15 is what sets GO.
    gsu_write_register(gsu, 0x301F, (uint8_t)(pc >> 8));
}

uint64_t GsuRig::grant(uint64_t cycles) {
    gsu_catch_up(gsu, gsu_stamp(gsu) + cycles);
    return gsu_stamp(gsu);
}

bool GsuRig::run_to_stop(uint64_t slice, uint64_t max_cycles) {
    for (uint64_t spent = 0; spent < max_cycles; spent += slice) {
        grant(slice);
        if (!(gsu->sfr & kSfrGo)) {
            // The idle chip finishes what its buffers still hold.
            grant(4096);
            return true;
        }
    }
    return false;
}
