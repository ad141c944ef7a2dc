/*
 * Runs the recompiled code's bus functions against the fake machine and checks where each address
 * ends up: work RAM, save RAM, ROM, I/O, the cartridge or the open bus. A test builds a board
 * first, then makes accesses and looks at the memory arrays, the open-bus byte, the counters or
 * the call log. Several tests rebuild the machine for each case, which discards the memory and log
 * of the case before.
 */
#include <gtest/gtest.h>

#include "runtime/audio/apu_timing.h"
#include "runtime/exec/recomp_bus.h"
#include "runtime/exec/snes_io.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/bus.h"
#include "runtime/machine/cpu_io.h"
#include "runtime/machine/snes_frame.h"
#include "tests/exec/fake_machine.h"

namespace {

class RecompBus : public ::testing::Test {
protected:
    // Building a machine leaves g_fastrom and g_frames_started alone, so without this reset a
    // value set in one test would carry over to the next.
    void TearDown() override {
        fake_machine_free();
        g_fastrom = 0;
        g_frames_started = false;
    }
    CpuState* s = &g_cpu_state;
};

TEST_F(RecompBus, WorkRamDecodesBothBanksAndTheLowMirror) {
    fake_machine_build(kCartLorom, 0x10000, 0);
    struct Case {
        uint8_t bank;
        uint16_t address;
        uint32_t wram;
    } cases[] = {{0x7E, 0x1234, 0x1234}, {0x7F, 0x0001, 0x10001}, {0x00, 0x1FFF, 0x1FFF},
                 {0x80, 0x0010, 0x0010}, {0x3F, 0x0100, 0x0100}, {0xBF, 0x1000, 0x1000}};
    for (const Case& c : cases) {
        g_ram[c.wram] = 0xA5;
        EXPECT_EQ(bus_wram_offset(c.bank, c.address), static_cast<int32_t>(c.wram));
        EXPECT_EQ(bus_read8(s, c.bank, c.address), 0xA5) << std::hex << int(c.bank) << ":" << c.address;
        bus_write8(s, c.bank, c.address, 0x3C);
        EXPECT_EQ(g_ram[c.wram], 0x3C);
    }
    // Bank $40 has no low mirror, and $2000 is the first address past the 8 KB mirror in bank $00.
    EXPECT_EQ(bus_wram_offset(0x40, 0x0000), -1);
    EXPECT_EQ(bus_wram_offset(0x00, 0x2000), -1);
}

TEST_F(RecompBus, WordReadAtBankEndWrapsInsideWorkRam) {
    fake_machine_build(kCartLorom, 0x10000, 0);
    g_ram[0xFFFF] = 0x11;
    g_ram[0x0000] = 0x22;
    // A decoy: a read that ran on into bank $7F would return 0x9911.
    g_ram[0x10000] = 0x99;
    EXPECT_EQ(bus_read16(s, 0x7E, 0xFFFF), 0x2211);
    EXPECT_EQ(s->open_bus, 0x22);
    g_ram[0x1FFFF] = 0x33;
    g_ram[0x10000] = 0x44;
    // Offset 0x1FFFF is the last byte of work RAM, so the high byte has to come from the start of
    // bank $7F at 0x10000.
    EXPECT_EQ(bus_read16(s, 0x7F, 0xFFFF), 0x4433);
}

TEST_F(RecompBus, WordWriteLeavingTheMirrorSendsTheHighByteToIo) {
    fake_machine_build(kCartLorom, 0x10000, 0);
    // Building a machine does not reset this counter, so the test measures the increase.
    uint64_t touches = g_apu_timing.io_touches;
    bus_write16(s, 0x00, 0x1FFF, 0xBEEF);
    EXPECT_EQ(g_ram[0x1FFF], 0xEF);
    EXPECT_EQ(g_ram[0x2000], 0x00);  // $00:2000 is I/O, not work RAM
    EXPECT_EQ(g_apu_timing.io_touches, touches + 256);
    EXPECT_EQ(s->open_bus, 0xBE);
}

TEST_F(RecompBus, SaveRamIndexFollowsEachBoardsMap) {
    struct Case {
        uint8_t type;
        uint32_t sram_size;
        uint8_t bank;
        uint16_t address;
        // The expected index, or -1 where the board has no save RAM at that address. On LoROM each
        // bank counts 0x8000, so $71:0123 gives 0x8123 with 64 KB and wraps to 0x0123 with 8 or 32
        // KB. On HiROM counting starts at $6000, so $20:6800 is 0x800 and wraps to 0 with 2 KB.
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
        fake_machine_build(c.type, 0x10000, c.sram_size);
        EXPECT_EQ(bus_sram_offset(c.bank, c.address), c.index)
            << "type " << int(c.type) << " at " << std::hex << int(c.bank) << ":" << c.address;
    }
}

TEST_F(RecompBus, SaveRamOfLoromBoardsIsReadAndWritten) {
    for (uint8_t type : {kCartLorom, kCartSdd1}) {
        fake_machine_build(type, 0x10000, 0x2000);
        bus_write8(s, 0x70, 0x0005, 0x5E);
        EXPECT_EQ(g_sram[5], 0x5E);
        EXPECT_EQ(bus_read8(s, 0xF0, 0x0005), 0x5E);
        bus_write16(s, 0x70, 0x1FFF, 0x1234);  // the high byte wraps to index 0
        EXPECT_EQ(g_sram[0x1FFF], 0x34);
        EXPECT_EQ(g_sram[0x0000], 0x12);
        EXPECT_EQ(bus_read16(s, 0x70, 0x1FFF), 0x1234);
    }
}

TEST_F(RecompBus, UnmappedLoromBankFallsBackToTheFirstRomByte) {
    // The save RAM matters: with it the fake map refuses $FE:0000, and $FE lies outside the save
    // RAM banks as well, so only the fallback can answer.
    fake_machine_build(kCartLorom, 0x10000, 0x2000);
    EXPECT_EQ(bus_read8(s, 0xFE, 0x0000), g_rom[0]);
    EXPECT_EQ(snes_rom_pointer(0x7E0000), g_rom);
}

TEST_F(RecompBus, LoromExpansionAreaAnswersOpenBus) {
    fake_machine_build(kCartLorom, 0x10000, 0);
    g_ram[0x10] = 0x6B;
    // The result is dropped on purpose; the read only leaves 0x6B on the open bus for the two
    // reads below.
    bus_read8(s, 0x00, 0x0010);
    EXPECT_EQ(bus_read8(s, 0x00, 0x6000), 0x6B);
    EXPECT_EQ(bus_read16(s, 0x80, 0x7000), 0x6B6B);
}

TEST_F(RecompBus, RomReadsGoThroughTheCartridgeMap) {
    fake_machine_build(kCartLorom, 0x10000, 0);
    EXPECT_EQ(bus_read8(s, 0x00, 0x8000), g_rom[0]);
    EXPECT_EQ(bus_read8(s, 0x81, 0x8001), g_rom[0x8001]);
    EXPECT_EQ(bus_read16(s, 0x80, 0x8010), g_rom[0x10] | g_rom[0x11] << 8);
    // The word read notes the address of its low byte, not $80:8011.
    EXPECT_EQ(fake_cart()->last_access, 0x808010u);
    uint8_t before = g_rom[0x20];
    // Writing a value other than the present one makes a write that got through visible.
    bus_write8(s, 0x00, 0x8020, static_cast<uint8_t>(before + 1));  // ROM writes are dropped
    EXPECT_EQ(g_rom[0x20], before);
}

TEST_F(RecompBus, WordAtTheLastByteOfABankTakesItsHighByteFromOffsetZero) {
    fake_machine_build(kCartLorom, 0x10000, 0);
    // $C1:FFFF is the last byte of the ROM buffer; $C1:0000 maps to $8000.
    g_rom[0xFFFF] = 0x12;
    g_rom[0x8000] = 0x34;
    // The high byte needs a lookup of its own, because the next host byte would lie past the 64 KB
    // buffer.
    EXPECT_EQ(bus_read16(s, 0xC1, 0xFFFF), 0x3412);
    // Inside a bank the next host byte is used.
    EXPECT_EQ(bus_read16(s, 0xC1, 0xFFFE), g_rom[0xFFFE] | 0x12 << 8);
}

TEST_F(RecompBus, MachineWithoutRomNeverDereferencesNull) {
    fake_machine_build(0, 0, 0);
    ASSERT_EQ(g_rom, nullptr);
    // Callers get a readable address even without a ROM, and the reads below return 0.
    EXPECT_NE(snes_rom_pointer(0x008000), nullptr);
    EXPECT_EQ(bus_read8(s, 0x00, 0x8000), 0);
    EXPECT_EQ(bus_read16(s, 0xC0, 0xFFFF), 0);
}

TEST_F(RecompBus, CoprocessorWindowsGoToTheCartridge) {
    struct Case {
        uint8_t type;
        uint8_t bank;
        uint16_t address;
        bool cart;
    } cases[] = {{kCartSuperfx, 0x00, 0x8000, true}, {kCartSa1, 0x40, 0x0000, true},
                 {kCartCx4, 0x00, 0x7F00, true},     {kCartCx4, 0x40, 0x7F00, false},
                 {kCartDsp1, 0x1F, 0x6000, true},    {kCartDsp1, 0x20, 0x6000, false},
                 {kCartDsp1Hirom, 0x80, 0x7000, true}, {kCartLorom, 0x00, 0x6000, false}};
    for (const Case& c : cases) {
        fake_machine_build(c.type, 0x10000, 0);
        bus_read8(s, c.bank, c.address);
        char call[32];
        // Repeats the format the fake cart_read logs with, so both have to change together.
        snprintf(call, sizeof call, "cart_r %06X", static_cast<unsigned>(c.bank) << 16 | c.address);
        EXPECT_EQ(fake_called(call), c.cart) << call << " type " << int(c.type);
    }
}

TEST_F(RecompBus, AccessCyclesFollowRegionAndMemsel) {
    fake_machine_build(kCartLorom, 0x10000, 0);
    struct Case {
        uint32_t address;
        // Cycles with bit 0 of $420D clear and set. Only the ROM addresses in the upper banks,
        // $80:8000, $BF:FFFF and $C0:0000, drop from 8 to 6; $80:0000 is mirrored work RAM and
        // stays at 8.
        uint32_t slow, fast;
    } cases[] = {{0x000000, 8, 8}, {0x002100, 6, 6}, {0x004016, 12, 12}, {0x004200, 6, 6},
                 {0x006000, 8, 8}, {0x008000, 8, 8}, {0x808000, 8, 6},   {0xBFFFFF, 8, 6},
                 {0x400000, 8, 8}, {0x7E0000, 8, 8}, {0xC00000, 8, 6},   {0x800000, 8, 8}};
    for (const Case& c : cases) EXPECT_EQ(bus_access_cycles(c.address), c.slow) << std::hex << c.address;
    snes_io_write(0x420D, 0x01);
    EXPECT_EQ(g_fastrom, 1);
    for (const Case& c : cases) EXPECT_EQ(bus_access_cycles(c.address), c.fast) << std::hex << c.address;
    snes_io_write(0x420D, 0x00);
    EXPECT_EQ(bus_access_cycles(0x808000), 8u);
}

TEST_F(RecompBus, MirrorCheckComparesRomPointers) {
    fake_machine_build(kCartLorom, 0x10000, 0);
    // Banks $00 and $80 both decode $FF10 to ROM offset 0x7F10, as the map ignores bit 7 of the
    // bank.
    EXPECT_TRUE(bus_mirror_same(0x00FF10));
    EXPECT_TRUE(bus_mirror_same(0x80FF10));
    EXPECT_FALSE(bus_mirror_same(0x7E0000));  // not ROM on a LoROM board
    fake_machine_build(kCartHirom, 0x10000, 0);
    // The HiROM map keeps the low six bits of the bank, so $40:8000 and $00:8000 share offset
    // 0x8000.
    EXPECT_TRUE(bus_hirom_mirror_same(0x408000));
    EXPECT_FALSE(bus_hirom_mirror_same(0x7E8000));
    fake_machine_build(0, 0, 0);
    EXPECT_TRUE(bus_mirror_same(0x008000));  // nothing to compare without a cartridge
}

}  // namespace
