/*
 * Checks how the CPU's bus turns a bank and an address into work RAM, save RAM, ROM, I/O, a
 * coprocessor window or open bus. Tests build a cartridge of a given board type, make accesses
 * through bus_read and bus_write calls on the CPU state, and compare the results with the backing
 * arrays. Three rules run through the cases: a word at the end of a bank takes its high byte from
 * the start of the same bank, the last byte moved stays on the open bus, and save-RAM indexes wrap
 * at the size of the RAM. Access speed and the mirror checks are covered at the end.
 */
#include <gtest/gtest.h>

#include "runtime/machine/apu_timing.h"
#include "runtime/machine/bus.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_io.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_io.h"
#include "tests/support/machine_fixture.h"

namespace {

class RecompBus : public ::testing::Test {
protected:
    // The CPU state is initialized with the machine's work RAM before the machine is installed, so
    // bus accesses and the test's ram pointer reach the same bytes.
    void SetUp() override {
        cpu_state_init(&m.snes.cpu_state, m.snes.wram);
        m.install();
    }
    void TearDown() override {
        m.snes.fastrom = 0;
        m.snes.apu_timing.frames_started = false;
    }
    // Gives the machine a cartridge of the given board and sizes. Tables call it once per row,
    // each time replacing the cartridge, so pointers into an earlier one must not be kept.
    void build(uint8_t type, uint32_t rom_size, uint32_t sram_size) { m.load_cart(type, rom_size, sram_size); }
    // Must stay declared before s and ram, whose initializers take addresses inside it.
    TestMachine m;
    CpuState* s = &m.snes.cpu_state;
    uint8_t* ram = m.wram.data();
};

TEST_F(RecompBus, WorkRamDecodesBothBanksAndTheLowMirror) {
    build(kCartLorom, 0x10000, 0);
    struct Case {
        uint8_t bank;
        uint16_t address;
        // The index counts through both banks: $7E starts at 0 and $7F at 0x10000, so $7F:0001 is
        // 0x10001. In banks $00-$3F and $80-$BF, offsets below $2000 reach the first 8 KB.
        uint32_t wram;
    } cases[] = {{0x7E, 0x1234, 0x1234}, {0x7F, 0x0001, 0x10001}, {0x00, 0x1FFF, 0x1FFF},
                 {0x80, 0x0010, 0x0010}, {0x3F, 0x0100, 0x0100}, {0xBF, 0x1000, 0x1000}};
    for (const Case& c : cases) {
        ram[c.wram] = 0xA5;
        EXPECT_EQ(bus_wram_offset(c.bank, c.address), static_cast<int32_t>(c.wram));
        EXPECT_EQ(bus_read8(s, c.bank, c.address), 0xA5) << std::hex << int(c.bank) << ":" << c.address;
        bus_write8(s, c.bank, c.address, 0x3C);
        EXPECT_EQ(ram[c.wram], 0x3C);
    }
    // -1 means the address is not work RAM. The mirror ends at $1FFF, and bank $40 has none.
    EXPECT_EQ(bus_wram_offset(0x40, 0x0000), -1);
    EXPECT_EQ(bus_wram_offset(0x00, 0x2000), -1);
}

TEST_F(RecompBus, WordReadAtBankEndWrapsInsideWorkRam) {
    build(kCartLorom, 0x10000, 0);
    ram[0xFFFF] = 0x11;
    ram[0x0000] = 0x22;
    // A decoy: 0x99 is the next byte in host memory, which a read running on into bank $7F would
    // return as the high byte.
    ram[0x10000] = 0x99;
    EXPECT_EQ(bus_read16(s, 0x7E, 0xFFFF), 0x2211);
    // The high byte is read last, so it is the one left on the open bus.
    EXPECT_EQ(s->open_bus, 0x22);
    ram[0x1FFFF] = 0x33;
    ram[0x10000] = 0x44;
    EXPECT_EQ(bus_read16(s, 0x7F, 0xFFFF), 0x4433);
}

TEST_F(RecompBus, WordWriteLeavingTheMirrorSendsTheHighByteToIo) {
    build(kCartLorom, 0x10000, 0);
    // Taken before the write, since the counter need not be 0. The one byte that reaches I/O
    // raises it by 256.
    uint64_t touches = m.snes.apu_timing.io_touches;
    bus_write16(s, 0x00, 0x1FFF, 0xBEEF);
    EXPECT_EQ(ram[0x1FFF], 0xEF);
    EXPECT_EQ(ram[0x2000], 0x00);  // $00:2000 is I/O, not work RAM
    EXPECT_EQ(m.snes.apu_timing.io_touches, touches + 256);
    EXPECT_EQ(s->open_bus, 0xBE);
}

TEST_F(RecompBus, SaveRamIndexFollowsEachBoardsMap) {
    struct Case {
        uint8_t type;
        uint32_t sram_size;
        uint8_t bank;
        uint16_t address;
        int32_t index;
    } cases[] = {
        {kCartLorom, 0x2000, 0x70, 0x0000, 0x0000},  {kCartLorom, 0x2000, 0xF0, 0x0000, 0x0000},
        {kCartLorom, 0x2000, 0x70, 0x2000, 0x0000},  {kCartLorom, 0x2000, 0x71, 0x0123, 0x0123},
        {kCartLorom, 0x8000, 0x71, 0x0123, 0x0123},  {kCartLorom, 0x10000, 0x71, 0x0123, 0x8123},
        {kCartLorom, 0x2000, 0x70, 0x8000, -1},      {kCartLorom, 0x2000, 0xFE, 0x0000, -1},
        {kCartLorom, 0x2000, 0x6F, 0x0000, -1},      {kCartLorom, 0, 0x70, 0x0000, -1},
        {kCartCx4, 0x2000, 0x70, 0x0010, 0x0010},    {kCartSdd1, 0x2000, 0x70, 0x0010, 0x0010},
        {kCartSdd1, 0x2000, 0xF1, 0x1FFF, 0x1FFF},   {kCartHirom, 0x800, 0x20, 0x6800, 0x0000},
        {kCartHirom, 0x2000, 0xA1, 0x6001, 0x0001},  {kCartHirom, 0x800, 0x40, 0x6000, -1},
        {kCartDsp1, 0x800, 0x20, 0x6000, 0x0000},    {kCartDsp1Hirom, 0x800, 0xA0, 0x6123, 0x0123},
        {kCartDsp1, 0x800, 0x00, 0x6000, -1},        {kCartSuperfx, 0x8000, 0x70, 0x0000, -1},
        {kCartSa1, 0x8000, 0x40, 0x0000, -1},
    };
    for (const Case& c : cases) {
        build(c.type, 0x10000, c.sram_size);
        EXPECT_EQ(bus_sram_offset(c.bank, c.address), c.index)
            << "type " << int(c.type) << " at " << std::hex << int(c.bank) << ":" << c.address;
    }
}

TEST_F(RecompBus, SaveRamOfLoromBoardsIsReadAndWritten) {
    for (uint8_t type : {kCartLorom, kCartSdd1}) {
        build(type, 0x10000, 0x2000);
        bus_write8(s, 0x70, 0x0005, 0x5E);
        EXPECT_EQ(m.snes.cart->sram[5], 0x5E);
        // Written through bank $70 and read through $F0: both reach the same RAM.
        EXPECT_EQ(bus_read8(s, 0xF0, 0x0005), 0x5E);
        bus_write16(s, 0x70, 0x1FFF, 0x1234);  // the high byte wraps to index 0
        EXPECT_EQ(m.snes.cart->sram[0x1FFF], 0x34);
        EXPECT_EQ(m.snes.cart->sram[0x0000], 0x12);
        EXPECT_EQ(bus_read16(s, 0x70, 0x1FFF), 0x1234);
    }
}

TEST_F(RecompBus, UnmappedLoromBankFallsBackToTheFirstRomByte) {
    build(kCartLorom, 0x10000, 0x2000);
    // Bank $FE is no save RAM even though the board has some, so the read falls through to the
    // ROM.
    EXPECT_EQ(bus_read8(s, 0xFE, 0x0000), m.snes.cart->rom[0]);
    EXPECT_EQ(snes_rom_pointer(0x7E0000), m.snes.cart->rom);
}

TEST_F(RecompBus, LoromExpansionAreaAnswersOpenBus) {
    build(kCartLorom, 0x10000, 0);
    ram[0x10] = 0x6B;
    // This read is made for its side effect: it leaves 0x6B on the open bus.
    bus_read8(s, 0x00, 0x0010);
    EXPECT_EQ(bus_read8(s, 0x00, 0x6000), 0x6B);
    // Neither half of the word is driven, so the same old byte appears twice.
    EXPECT_EQ(bus_read16(s, 0x80, 0x7000), 0x6B6B);
}

TEST_F(RecompBus, RomReadsGoThroughTheCartridgeMap) {
    build(kCartLorom, 0x10000, 0);
    EXPECT_EQ(bus_read8(s, 0x00, 0x8000), m.snes.cart->rom[0]);
    // Each LoROM bank holds 32 KB, so bank $81 starts at 0x8000 in the image and $81:8001 is byte
    // 0x8001.
    EXPECT_EQ(bus_read8(s, 0x81, 0x8001), m.snes.cart->rom[0x8001]);
    EXPECT_EQ(bus_read16(s, 0x80, 0x8010), m.snes.cart->rom[0x10] | m.snes.cart->rom[0x11] << 8);
    // A word read records the address of its first byte, with the bank as the CPU gave it.
    EXPECT_EQ(m.snes.cart->last_access, 0x808010u);
    uint8_t before = m.snes.cart->rom[0x20];
    bus_write8(s, 0x00, 0x8020, static_cast<uint8_t>(before + 1));  // ROM writes are dropped
    EXPECT_EQ(m.snes.cart->rom[0x20], before);
}

TEST_F(RecompBus, WordAtTheLastByteOfABankTakesItsHighByteFromOffsetZero) {
    build(kCartLorom, 0x10000, 0);
    // $C1:FFFF is the last byte of the ROM buffer; $C1:0000 maps to $8000.
    m.snes.cart->rom[0xFFFF] = 0x12;
    m.snes.cart->rom[0x8000] = 0x34;
    // The byte after 0xFFFF in host memory would lie outside the ROM buffer, so the high byte has
    // to be mapped anew from offset 0 of the bank.
    EXPECT_EQ(bus_read16(s, 0xC1, 0xFFFF), 0x3412);
    // Inside a bank the next host byte is used.
    EXPECT_EQ(bus_read16(s, 0xC1, 0xFFFE), m.snes.cart->rom[0xFFFE] | 0x12 << 8);
}

TEST_F(RecompBus, MachineWithoutRomNeverDereferencesNull) {
    // No cartridge is built in this test, so the ROM pointer is null. Pointer requests must still
    // give something readable, and reads give 0.
    ASSERT_EQ(m.snes.cart->rom, nullptr);
    EXPECT_NE(snes_rom_pointer(0x008000), nullptr);
    EXPECT_EQ(bus_read8(s, 0x00, 0x8000), 0);
    EXPECT_EQ(bus_read16(s, 0xC0, 0xFFFF), 0);
}

// A window answers what its chip (or, for the chips not modelled, a missing
// one) gives, which differs from the ROM byte ($03) the address would
// otherwise resolve to.
TEST_F(RecompBus, CoprocessorWindowsGoToTheCartridge) {
    struct Case {
        uint8_t type;
        uint8_t bank;
        uint16_t address;
        uint8_t value;
        const char* what;
    } cases[] = {{kCartSuperfx, 0x00, 0x8000, 0x00, "the GSU's ROM port"},
                 {kCartSa1, 0x00, 0x2300, 0x00, "the SA-1's status register"},
                 {kCartCx4, 0x00, 0x7F01, 0x00, "the CX4 registers"},
                 {kCartCx4, 0x40, 0x7F01, 0x0A, "ROM byte $7F01: no window in bank $40"},
                 {kCartDsp1, 0x1F, 0x6000, 0x00, "the DSP-1 data register"},
                 {kCartDsp1, 0x20, 0x6000, 0x03, "nothing: the first ROM byte"},
                 {kCartDsp1Hirom, 0x80, 0x7000, 0x00, "the DSP-1 status register"},
                 {kCartLorom, 0x00, 0x6000, 0x5C, "open bus"}};
    for (const Case& c : cases) {
        build(c.type, 0x10000, 0);
        // Seeded with a value none of the other rows expects, so an open-bus answer cannot be
        // mistaken for a chip's or the ROM's.
        s->open_bus = 0x5C;
        EXPECT_EQ(bus_read8(s, c.bank, c.address), c.value)
            << c.what << ", type " << int(c.type) << " at " << std::hex << int(c.bank) << ":" << c.address;
    }
}

TEST_F(RecompBus, AccessCyclesFollowRegionAndMemsel) {
    build(kCartLorom, 0x10000, 0);
    struct Case {
        uint32_t address;
        // FastROM lowers ROM in banks $80 and up from 8 cycles to 6. Bank $00 stays at 8, and so
        // does $80:0000, which is work RAM. The serial joypad port costs 12 at either setting.
        uint32_t slow, fast;
    } cases[] = {{0x000000, 8, 8}, {0x002100, 6, 6}, {0x004016, 12, 12}, {0x004200, 6, 6},
                 {0x006000, 8, 8}, {0x008000, 8, 8}, {0x808000, 8, 6},   {0xBFFFFF, 8, 6},
                 {0x400000, 8, 8}, {0x7E0000, 8, 8}, {0xC00000, 8, 6},   {0x800000, 8, 8}};
    for (const Case& c : cases) EXPECT_EQ(bus_access_cycles(c.address), c.slow) << std::hex << c.address;
    // Bit 0 of $420D selects the fast speed, and the cycle counts follow at once.
    snes_io_write(0x420D, 0x01);
    EXPECT_EQ(m.snes.fastrom, 1);
    for (const Case& c : cases) EXPECT_EQ(bus_access_cycles(c.address), c.fast) << std::hex << c.address;
    snes_io_write(0x420D, 0x00);
    EXPECT_EQ(bus_access_cycles(0x808000), 8u);
}

TEST_F(RecompBus, MirrorCheckComparesRomPointers) {
    build(kCartLorom, 0x10000, 0);
    EXPECT_TRUE(bus_mirror_same(0x00FF10));
    EXPECT_TRUE(bus_mirror_same(0x80FF10));
    EXPECT_FALSE(bus_mirror_same(0x7E0000));  // not ROM on a LoROM board
    build(kCartHirom, 0x10000, 0);
    EXPECT_TRUE(bus_hirom_mirror_same(0x408000));
    EXPECT_FALSE(bus_hirom_mirror_same(0x7E8000));
    // TearDown works on m and not on g_snes, so the pointer may stay null here.
    g_snes = nullptr;
    EXPECT_TRUE(bus_mirror_same(0x008000));  // nothing to compare without a machine
}

}  // namespace
