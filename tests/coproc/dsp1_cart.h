// A DSP-1 cartridge over a synthetic firmware file, driven as the S-CPU
// drives it: poll SR for RQM, then move a byte through DR.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/common/runtime_options.h"
#include "tests/coproc/dsp1_program.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/temp_dir.h"

namespace dsp1_test {

// fclose comes first in the last line, so the file is closed even after a short write, and a
// failure while flushing the last bytes still counts.
inline bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// Member order matters: cart is read out of machine, so machine must be built first, and dir
// outlives machine because members are destroyed in reverse.
struct Dsp1Cart {
    TempDir dir;
    TestMachine machine;
    Cart* cart = machine.snes.cart;

    explicit Dsp1Cart(const std::vector<uint32_t>& program, bool reversed = false,
                      const std::vector<uint16_t>& data = {}) {
        std::string path = dir.file("dsp1b.rom");
        EXPECT_TRUE(write_file(path, firmware_image(program, data, reversed)));
        // The option is global, so it names this firmware only while the cartridge loads and is
        // cleared right after.
        g_runtime_options.dsp1_rom = path;
        machine.load_cart(kCartDsp1, 0x8000, 0);
        g_runtime_options.dsp1_rom.clear();
        dsp1_rebase_clock(cart->dsp1, machine.snes.clock);
    }
    Dsp1* dsp() { return cart->dsp1; }
    // Status register, high byte, after letting some master time pass.
    uint8_t status(uint64_t cycles = 32) {
        // Each poll moves the clock itself, by 32 cycles or about 11 DSP instructions by default;
        // without that a polling loop would see time stand still.
        machine.snes.clock += cycles;
        return cart_read(cart, 0x00, 0x7000);
    }
    bool wait_request() {
        // At most 10,000 polls, or 320,000 master cycles, so a DSP that never asks fails the test
        // instead of hanging it.
        for (int i = 0; i < 10000; i++)
            if (status() & 0x80) return true;
        ADD_FAILURE() << "the DSP never raised RQM";
        return false;
    }
    void put(uint8_t value) {
        wait_request();
        cart_write(cart, 0x00, 0x6000, value);
    }
    uint8_t get() {
        wait_request();
        return cart_read(cart, 0x00, 0x6000);
    }
    // Low byte first, each after its own request: 0x1234 goes out as 0x34, then 0x12.
    void put_word(uint16_t value) {
        put((uint8_t)value);
        put((uint8_t)(value >> 8));
    }
    uint16_t get_word() {
        // The low byte is read in its own statement because the order of two calls inside one
        // expression is not fixed.
        uint8_t lo = get();
        return (uint16_t)(lo | get() << 8);
    }
};

}  // namespace dsp1_test
