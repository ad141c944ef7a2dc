// The cartridge's read, write and pointer maps per board type, and its
// share of the save state.
#include <gtest/gtest.h>

#include "tests/support/machine_fixture.h"
#include "runtime/machine/bus.h"
#include "test_stream.h"

namespace {

// kRomPort: ROM read through the coprocessor, with no host pointer.
enum Target { kRom, kRomPort, kSram, kRegister, kNothing };

struct MapCase {
    uint8_t type;
    uint32_t sram_size;
    uint8_t bank;
    uint16_t address;
    Target target;
    uint32_t index;  // ROM offset, save-RAM index or the register's read answer
};

constexpr uint32_t kCartRomSize = 0x100000;

const MapCase kMapCases[] = {
    // LoROM with 8 KB save RAM.
    {kCartLorom, 0x2000, 0x00, 0x8000, kRom, 0x0000},
    {kCartLorom, 0x2000, 0x00, 0xFFFF, kRom, 0x7FFF},
    {kCartLorom, 0x2000, 0x01, 0x8000, kRom, 0x8000},
    {kCartLorom, 0x2000, 0x80, 0x8123, kRom, 0x0123},
    {kCartLorom, 0x2000, 0x21, 0x8000, kRom, 0x8000},  // 0x108000 wraps at 1 MB
    {kCartLorom, 0x2000, 0x7D, 0x8000, kRom, 0xE8000},
    {kCartLorom, 0x2000, 0x70, 0x0000, kSram, 0x0000},
    {kCartLorom, 0x2000, 0xF0, 0x0000, kSram, 0x0000},
    {kCartLorom, 0x2000, 0x70, 0x2000, kSram, 0x0000},
    {kCartLorom, 0x2000, 0x70, 0x1234, kSram, 0x1234},
    {kCartLorom, 0x2000, 0xFF, 0x7FFF, kSram, 0x1FFF},
    {kCartLorom, 0x2000, 0x00, 0x6000, kNothing, 0},
    {kCartLorom, 0x2000, 0x7E, 0x8000, kNothing, 0},
    // LoROM without save RAM: bank bit 6 makes $70:0000 ROM.
    {kCartLorom, 0, 0x70, 0x0000, kRom, 0x80000},
    {kCartLorom, 0, 0x00, 0x6000, kNothing, 0},
    // HiROM with 2 KB save RAM.
    {kCartHirom, 0x800, 0x20, 0x6800, kSram, 0x000},
    {kCartHirom, 0x800, 0x20, 0x6000, kSram, 0x000},
    {kCartHirom, 0x800, 0xA0, 0x6123, kSram, 0x123},
    {kCartHirom, 0x800, 0x40, 0x6000, kRom, 0x6000},
    {kCartHirom, 0x800, 0xC1, 0x1234, kRom, 0x11234},
    {kCartHirom, 0x800, 0x00, 0x8000, kRom, 0x8000},
    {kCartHirom, 0x800, 0x80, 0xFFFF, kRom, 0xFFFF},
    {kCartHirom, 0x800, 0x00, 0x5000, kNothing, 0},
    {kCartHirom, 0, 0x20, 0x6000, kNothing, 0},
    // DSP-1 LoROM: register window at $6000-$7FFF of $00-$1F/$80-$9F.
    {kCartDsp1, 0x800, 0x00, 0x6000, kRegister, 0},
    {kCartDsp1, 0x800, 0x9F, 0x7000, kRegister, 0},
    {kCartDsp1, 0x800, 0x20, 0x6000, kSram, 0x000},
    {kCartDsp1, 0x800, 0x3F, 0x6321, kSram, 0x321},
    {kCartDsp1, 0x800, 0x00, 0x8000, kRom, 0x0000},
    {kCartDsp1, 0, 0x20, 0x6000, kNothing, 0},
    // DSP-1 HiROM.
    {kCartDsp1Hirom, 0x800, 0x00, 0x6000, kRegister, 0},
    {kCartDsp1Hirom, 0x800, 0x20, 0x6000, kSram, 0x000},
    {kCartDsp1Hirom, 0x800, 0xC0, 0x0000, kRom, 0x0000},
    {kCartDsp1Hirom, 0x800, 0x00, 0x8000, kRom, 0x8000},
    // CX4: its window is the chip's RAM and registers; bank bit 6 is ROM.
    {kCartCx4, 0, 0x00, 0x6000, kRegister, 0},
    {kCartCx4, 0, 0x40, 0x6000, kRom, 0x6000},
    {kCartCx4, 0, 0x00, 0xFFFC, kRom, 0x7FFC},
    // SuperFX: everything goes through the chip; RAM at $70-$71 and the
    // first 8 KB at $6000, ROM in LoROM and HiROM order.
    {kCartSuperfx, 0x10000, 0x00, 0x3000, kRegister, 0},
    {kCartSuperfx, 0x10000, 0x00, 0x303B, kRegister, 4},
    {kCartSuperfx, 0x10000, 0x70, 0x1234, kSram, 0x1234},
    {kCartSuperfx, 0x10000, 0x71, 0x0010, kSram, 0x0010},
    {kCartSuperfx, 0x10000, 0x3F, 0x7FFF, kSram, 0x1FFF},
    {kCartSuperfx, 0x10000, 0x01, 0x8000, kRomPort, 0x8000},
    {kCartSuperfx, 0x10000, 0x41, 0x2345, kRomPort, 0x12345},
    // SA-1: ROM through its bank mapper, the S-CPU status register, and
    // the open-bus value $FF for its other registers. (Its BW-RAM and I-RAM
    // have pointers and write protection; the chip's own cases cover them.)
    {kCartSa1, 0x2000, 0x00, 0x8000, kRom, 0x0000},
    {kCartSa1, 0x2000, 0xC1, 0x2345, kRom, 0x12345},
    {kCartSa1, 0x2000, 0x00, 0x2300, kRegister, 0x00},
    {kCartSa1, 0x2000, 0x00, 0x2301, kRegister, 0xFF},
    // S-DD1: its registers (nothing enabled), the LoROM map below $C0 and
    // its bank mapper above (block 0 at $C0).
    {kCartSdd1, 0, 0x00, 0x4800, kRegister, 0},
    {kCartSdd1, 0, 0x00, 0x8000, kRom, 0x0000},
    {kCartSdd1, 0, 0xC0, 0x1234, kRom, 0x1234},
    {kCartSdd1, 0, 0xC1, 0x8000, kRom, 0x18000},
    // No cartridge type: nothing answers.
    {kCartUnknown, 0, 0x00, 0x8000, kNothing, 0},
};

class CartMap : public ::testing::Test {
protected:
    TestMachine m;
    std::vector<uint8_t> image = std::vector<uint8_t>(kCartRomSize);
    void SetUp() override {
        for (uint32_t i = 0; i < kCartRomSize; i++) image[i] = (uint8_t)(i * 7 + (i >> 8));
    }
};

TEST_F(CartMap, ReadsWritesAndPointersFollowTheBoardMap) {
    for (const MapCase& c : kMapCases) {
        Cart* cart = m.snes.cart;
        cart_load(cart, c.type, image.data(), kCartRomSize, c.sram_size);
        std::string where = std::string(cart_type_name(c.type)) + " sram " + std::to_string(c.sram_size) +
                            " at " + std::to_string(c.bank) + ":" + std::to_string(c.address);
        uint8_t* pointer = cart_rom_pointer(cart, c.bank, c.address);
        if (c.target == kRom) {
            ASSERT_NE(pointer, nullptr) << where;
            EXPECT_EQ((uint32_t)(pointer - cart->rom), c.index) << where;
            cart->rom[c.index] = 0xA7;
            EXPECT_EQ(cart_read(cart, c.bank, c.address), 0xA7) << where;
        } else {
            EXPECT_EQ(pointer, nullptr) << where;
        }
        if (c.target == kRomPort) {
            cart->rom[c.index] = 0xA7;
            EXPECT_EQ(cart_read(cart, c.bank, c.address), 0xA7) << where;
        }
        if (c.target == kSram) {
            cart->sram[c.index] = 0x5A;
            EXPECT_EQ(cart_read(cart, c.bank, c.address), 0x5A) << where;
        }
        if (c.target == kRegister) {
            EXPECT_EQ(cart_read(cart, c.bank, c.address), c.index) << where;
        }
        if (c.target == kNothing) {
            EXPECT_EQ(cart_read(cart, c.bank, c.address), 0) << where;
        }

        std::vector<uint8_t> rom_before(cart->rom, cart->rom + kCartRomSize);
        std::vector<uint8_t> sram_before(cart->sram, cart->sram + c.sram_size);
        cart_write(cart, c.bank, c.address, 0x3C);
        if (c.target == kSram) {
            EXPECT_EQ(cart->sram[c.index], 0x3C) << where;
            sram_before[c.index] = 0x3C;
        }
        EXPECT_TRUE(std::equal(rom_before.begin(), rom_before.end(), cart->rom)) << where << ": ROM changed";
        EXPECT_TRUE(std::equal(sram_before.begin(), sram_before.end(), cart->sram)) << where;
    }
}

// The page table must answer exactly what the full map does, including a
// ROM smaller than one page, which mirrors within it.
TEST_F(CartMap, PageTablePointersMatchTheFullMap) {
    const uint8_t types[] = {kCartLorom, kCartHirom, kCartDsp1, kCartDsp1Hirom, kCartCx4};
    const uint32_t sizes[] = {0x800, 0x8000, kCartRomSize};
    const uint16_t offsets[] = {0x000, 0x7FF, 0x800, 0xFFF};
    for (uint8_t type : types) {
        for (uint32_t size : sizes) {
            Cart* cart = m.snes.cart;
            cart_load(cart, type, image.data(), size, 0x800);
            for (uint32_t page = 0; page < 256 * 16; page++) {
                for (uint16_t offset : offsets) {
                    uint8_t bank = (uint8_t)(page >> 4);
                    uint16_t address = (uint16_t)(page << 12 | offset);
                    ASSERT_EQ(cart_rom_pointer(cart, bank, address), cart_rom_pointer_mapped(cart, bank, address))
                        << cart_type_name(type) << " size " << size << " at " << (int)bank << ":" << address;
                }
            }
        }
    }
}

TEST_F(CartMap, SystemBusLeavesWramAndIoToItselfAndTheRestToTheCart) {
    cart_load(m.snes.cart, kCartLorom, image.data(), kCartRomSize, 0x2000);
    snes_write(&m.snes, 0x7E1234, 0x11);
    snes_write(&m.snes, 0x7F0001, 0x22);
    snes_write(&m.snes, 0x801FFF, 0x33);  // low mirror in a FastROM bank
    EXPECT_EQ(m.wram[0x1234], 0x11);
    EXPECT_EQ(m.wram[0x10001], 0x22);
    EXPECT_EQ(m.wram[0x1FFF], 0x33);
    EXPECT_EQ(snes_read(&m.snes, 0x001234), 0x11);
    EXPECT_EQ(snes_read(&m.snes, 0x7F0001), 0x22);
    snes_write(&m.snes, 0x700010, 0x44);
    EXPECT_EQ(m.snes.cart->sram[0x10], 0x44);
    EXPECT_EQ(snes_read(&m.snes, 0xF00010), 0x44);
    EXPECT_EQ(snes_read(&m.snes, 0x008000), m.snes.cart->rom[0]);
    snes_write(&m.snes, 0x004302, 0x34);
    EXPECT_EQ(m.snes.dma->channels[0].aAdr & 0xFF, 0x34);
    EXPECT_EQ(snes_read(&m.snes, 0x004302), 0x34);
    EXPECT_EQ(snes_read(&m.snes, 0x002181), 0);  // write-only WMDATA address
}

TEST_F(CartMap, WramWritesReachTheHookWithTheirTags) {
    static std::vector<std::string> seen;
    seen.clear();
    g_snes->wram_write_hook = [](uint32_t address, uint8_t, const char* tag) {
        seen.push_back(std::to_string(address) + " " + tag);
    };
    snes_write(&m.snes, 0x7F0002, 1);
    snes_write(&m.snes, 0x000003, 1);
    snes_write(&m.snes, 0x002181, 0x04);
    snes_write(&m.snes, 0x002180, 1);
    g_snes->wram_write_hook = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"65538 snes_write", "3 snes_write_mirror", "4 wmdata"}));
}

TEST_F(CartMap, WmdataAddressWrapsAndTakesOneBitOfBank) {
    snes_write(&m.snes, 0x002181, 0xFF);
    snes_write(&m.snes, 0x002182, 0xFF);
    snes_write(&m.snes, 0x002183, 0xFF);  // only bit 0 counts
    EXPECT_EQ(m.snes.wmdata_addr, 0x1FFFFu);
    m.wram[0x1FFFF] = 0x99;
    EXPECT_EQ(snes_read(&m.snes, 0x002180), 0x99);
    EXPECT_EQ(m.snes.wmdata_addr, 0u);
    snes_write(&m.snes, 0x002183, 0x02);
    EXPECT_EQ(m.snes.wmdata_addr, 0u);
}

TEST_F(CartMap, SaveRamRoundTripsThroughTheStateStream) {
    cart_load(m.snes.cart, kCartLorom, image.data(), kCartRomSize, 0x800);
    for (uint32_t i = 0; i < 0x800; i++) m.snes.cart->sram[i] = (uint8_t)(i ^ 0x5C);
    VectorStream out(true);
    cart_serialize(m.snes.cart, &out.s);
    ASSERT_EQ(out.bytes.size(), 0x800u);
    std::vector<uint8_t> saved(m.snes.cart->sram, m.snes.cart->sram + 0x800);
    memset(m.snes.cart->sram, 0, 0x800);
    VectorStream in(false);
    in.bytes = out.bytes;
    cart_serialize(m.snes.cart, &in.s);
    EXPECT_FALSE(in.s.error);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), m.snes.cart->sram));
}

TEST_F(CartMap, TypeNames) {
    const char* names[] = {"unknown", "lorom", "hirom", "superfx", "cx4", "dsp1", "dsp1_hirom", "sa1", "sdd1"};
    for (int i = 0; i < 9; i++) EXPECT_STREQ(cart_type_name(i), names[i]);
    EXPECT_STREQ(cart_type_name(9), "unknown");
}

}  // namespace
