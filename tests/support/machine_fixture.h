// A machine assembled from its parts for bus, cartridge, DMA and port tests,
// plus a builder for small ROM images. For the recompiled-code bus it also
// takes a sound unit and a cartridge of any board type, and becomes the
// installed machine.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/dma.h"
#include "runtime/machine/joypad.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "tests/support/apu_fixture.h"
#include "tests/support/test_ppu.h"

struct TestMachine {
    // Too large for the stack once it holds its work RAM.
    Snes* machine = static_cast<Snes*>(calloc(1, sizeof(Snes)));
    Snes& snes = *machine;
    std::vector<uint8_t> wram = std::vector<uint8_t>(0x20000);

    TestMachine() {
        snes.wram = wram.data();
        snes.state_version = kStateVersionCurrent;
        snes.dma = dma_create(&snes);
        snes.cart = cart_create(&snes);
        snes.ppu = ppu_create();
        ppu_set_beam(snes.ppu, &snes.hpos, &snes.vpos);
        ppu_reset(snes.ppu);
        dma_reset(snes.dma);
        joypad_reset(&snes);
        g_snes = &snes;
    }
    ~TestMachine() {
        cart_destroy_coprocessor(snes.cart);
        free(snes.cart->rom);
        free(snes.cart->sram);
        free(snes.cart);
        free(snes.dma);
        free_test_ppu(snes.ppu);
        if (g_snes == &snes) g_snes = nullptr;
        free(machine);
    }
    // A sound unit kept for the process (unit 0 or 1 of the audio fixture),
    // freshly reset, with the APU timing reset.
    void add_apu(int unit = 0) {
        snes.apu = apu_fixture_unit(unit);
        apu_timing_reset();
    }

    // A cartridge of the board type over a ROM whose byte i is i * 7 + 3.
    void load_cart(uint8_t type, uint32_t rom_size, uint32_t sram_size) {
        std::vector<uint8_t> image(rom_size);
        for (uint32_t i = 0; i < rom_size; i++) image[i] = (uint8_t)(i * 7 + 3);
        cart_load(snes.cart, type, image.data(), rom_size, sram_size);
    }

    // Makes this the machine the recompiled-code bus works on, the register
    // context over its WRAM.
    void install() {
        g_snes = &snes;
        snes.cpu_state.wram = snes.wram;
    }

    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;
};

// Header fields of a test image; the defaults score as a clean LoROM
// header (47 points: every field +5, checksum and vector +8, SEI +6).
struct TestHeader {
    const char* name = "TESSERA TEST         ";
    uint8_t map_byte = 0x20;   // speed << 4 | map
    uint8_t type_byte = 0x00;  // coprocessor << 4 | chips
    uint8_t rom_code = 0x08;
    uint8_t ram_code = 0x00;
    uint8_t region = 0x01;
    uint8_t developer = 0x01;
    bool good_checksum = true;
    uint16_t reset = 0x8000;
    uint8_t first_opcode = 0x78;
    uint8_t subtype = 0;      // written at position - 1
    uint8_t exram_code = 0;   // written at position - 3
};

// Writes the header at file offset position and the reset vector's first
// opcode at the place the scorer looks for it.
inline void put_test_header(std::vector<uint8_t>& image, uint32_t position, const TestHeader& h) {
    uint8_t* p = image.data() + position;
    memcpy(p, h.name, strlen(h.name) > 21 ? 21 : strlen(h.name));
    p[0x15] = h.map_byte;
    p[0x16] = h.type_byte;
    p[0x17] = h.rom_code;
    p[0x18] = h.ram_code;
    p[0x19] = h.region;
    p[0x1A] = h.developer;
    p[0x1B] = 0;
    uint16_t checksum = 0x1234, complement = h.good_checksum ? 0xFFFF - 0x1234 : 0x1111;
    p[0x1C] = complement & 0xFF;
    p[0x1D] = complement >> 8;
    p[0x1E] = checksum & 0xFF;
    p[0x1F] = checksum >> 8;
    p[0x3C] = h.reset & 0xFF;
    p[0x3D] = h.reset >> 8;
    p[-1] = h.subtype;
    p[-3] = h.exram_code;
    uint64_t opcode_at = (uint64_t)position - 0x7FC0 + (h.reset & 0x7FFF);
    if (opcode_at < image.size()) image[opcode_at] = h.first_opcode;
}

inline std::vector<uint8_t> make_test_rom(uint32_t size, const TestHeader& h = TestHeader(),
                                          uint32_t position = 0x7FC0, uint8_t fill = 0xFF) {
    std::vector<uint8_t> image(size, fill);
    put_test_header(image, position, h);
    return image;
}

inline std::string test_rom_dir() {
    const char* env = getenv("TESSERA_TEST_ROMS");
    return env && env[0] ? env : TESSERA_DEFAULT_TEST_ROMS;
}
