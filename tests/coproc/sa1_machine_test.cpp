// A cartridge image built here, with a hand-assembled S-CPU program and an
// SA-1 program, run in the whole machine: the S-CPU starts the SA-1, they
// trade messages, leave results in I-RAM and BW-RAM, and the SA-1 raises
// an IRQ on the S-CPU through the replaced vector.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "runtime/coproc/sa1_record.h"
#include "runtime/cpu/cpu.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/snes.h"
#include "tests/support/headless_machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

void put(std::vector<uint8_t>& image, uint32_t offset, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) image[offset++] = b;
}

std::vector<uint8_t> two_processor_image() {
    TestHeader h;
    h.name = "TESSERA SA1 TEST     ";
    h.map_byte = 0x23;
    h.type_byte = 0x35;  // SA-1 with battery RAM
    h.ram_code = 0x03;   // 8 KB
    std::vector<uint8_t> image = make_test_rom(0x10000, h);
    // S-CPU at $8000: native mode; start the SA-1 at $9000 with message 5;
    // wait for its message 10; copy BW-RAM $6000 and I-RAM $3010 to work RAM
    // $0100/$0101; take IRQs from the SA-1; wait.
    put(image, 0x0000, {0x78, 0x18, 0xFB,                    // SEI; CLC; XCE
                        0xA9, 0x00, 0x8D, 0x03, 0x22,        // SA-1 reset vector $9000
                        0xA9, 0x90, 0x8D, 0x04, 0x22,        //
                        0xA9, 0x05, 0x8D, 0x00, 0x22,        // leave reset, message 5
                        0xAD, 0x00, 0x23, 0x29, 0x0F,        // wait: LDA $2300; AND #$0F
                        0xC9, 0x0A, 0xD0, 0xF7,              //   CMP #$0A; BNE wait
                        0xAD, 0x00, 0x60, 0x8F, 0x00, 0x01, 0x7E,  // LDA $6000; STA $7E0100
                        0xAD, 0x10, 0x30, 0x8F, 0x01, 0x01, 0x7E,  // LDA $3010; STA $7E0101
                        0xA9, 0x80, 0x8D, 0x01, 0x22,        // SA-1 IRQs on
                        0x58, 0x80, 0xFE});                  // CLI; BRA *
    // S-CPU IRQ handler the SA-1 points the vector at: count at $0102, clear.
    put(image, 0x0100, {0xEE, 0x02, 0x01, 0xA9, 0x80, 0x8D, 0x02, 0x22, 0x40});
    // The ROM's own IRQ handler: count at $0103.
    put(image, 0x0200, {0xEE, 0x03, 0x01, 0xA9, 0x80, 0x8D, 0x02, 0x22, 0x40});
    put(image, 0x7FEE, {0x00, 0x82});
    // SA-1 at $9000: open I-RAM and BW-RAM, message + $40 to BW-RAM $0000
    // and I-RAM $3010, replace the S-CPU IRQ vector with $8100, then
    // message 10 with an IRQ to the S-CPU; stop.
    put(image, 0x1000, {0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0xA9, 0x80, 0x8D, 0x27, 0x22,
                        0xAD, 0x01, 0x23, 0x29, 0x0F, 0x18, 0x69, 0x40,
                        0x8D, 0x00, 0x60, 0x8D, 0x10, 0x30,
                        0xA9, 0x00, 0x8D, 0x0E, 0x22, 0xA9, 0x81, 0x8D, 0x0F, 0x22,
                        0xA9, 0xCA, 0x8D, 0x09, 0x22, 0xDB});
    return image;
}

TEST(Sa1Machine, BothProcessorsTradeMessagesResultsAndAnIrq) {
    TempDir dir;
    std::string path = dir.file("two_processors.sfc");
    std::vector<uint8_t> image = two_processor_image();
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    std::string why;
    ASSERT_TRUE(headless_boot(path, &why)) << why;
    ASSERT_EQ(g_snes->cart->cartType, kCartSa1);
    ASSERT_NE(g_snes->cart->sa1, nullptr);
    headless_run_frames(10);
    EXPECT_EQ(g_snes->cart->sram[0], 0x45) << "the SA-1 wrote BW-RAM";
    EXPECT_EQ(g_snes->ram[0x100], 0x45) << "the S-CPU read it through its window";
    EXPECT_EQ(g_snes->ram[0x101], 0x45) << "and I-RAM";
    EXPECT_EQ(g_snes->ram[0x102], 1) << "the IRQ went to the replaced vector, once";
    EXPECT_EQ(g_snes->ram[0x103], 0) << "not to the ROM's";
    EXPECT_TRUE(g_snes->cart->sa1->core->stopped);
}

}  // namespace
