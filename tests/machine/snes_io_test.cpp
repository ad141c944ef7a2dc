/*
 * Drives the console's I/O addresses through snes_io_write and snes_io_read, and through the bus
 * functions, then checks the state of the unit behind each address. The fixture installs a
 * TestMachine with an APU and a LoROM cartridge, and tests set cpu_state.master_clock by hand to
 * say how far the CPU has run. The clock checks expect an access to bring the lagging machine up
 * to that time. APU port writes reach the latch at once until apu_timing_frame_start has run and
 * are queued afterwards, so the place of that call in a test matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "runtime/audio/apu.h"
#include "runtime/audio/apu_port_events.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/bus.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_io.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/joypad.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/snes_io.h"
#include "runtime/ppu/ppu.h"
#include "tests/support/machine_fixture.h"

namespace {

class SnesIo : public ::testing::Test {
protected:
    void SetUp() override {
        cpu_state_init(&g_snes->cpu_state, m.snes.wram);
        m.add_apu();
        m.load_cart(kCartLorom, 0x10000, 0);
        m.install();
    }
    void TearDown() override {
        g_snes->fastrom = 0;
        // Once frames have started, APU port writes are queued instead of latched, so the flag is
        // cleared to keep a later test from inheriting that mode.
        g_snes->apu_timing.frames_started = false;
    }
    // The CPU-side port writes the APU event log holds from entry `since` on.
    std::vector<std::pair<int, int>> port_writes(uint64_t since) {
        std::vector<std::pair<int, int>> out;
        // index keeps counting while the array is a ring, hence the modulo. The result is complete
        // only if no more than kApuPortEventCount entries were logged after `since`.
        for (uint64_t i = since; i < g_apu_port_events.index; i++) {
            const ApuPortEvent& e = g_apu_port_events.entries[i % kApuPortEventCount];
            if (e.kind == kApuEventCpuWrite) out.push_back({e.port, e.value});
        }
        return out;
    }
    TestMachine m;
    Snes* snes = &m.snes;
    Ppu* ppu = m.snes.ppu;
    uint8_t* ram = m.wram.data();
};

// The rows run in order on one machine and build on each other: $2181 sets the address to 0x40,
// $2183 adds the bank bit for 0x10040, and the $2180 write stores 0x12 there and steps to 0x10041.
// The CPU time rises by 100 per row, so a clock value left by the previous row cannot pass.
TEST_F(SnesIo, WritesReachTheirUnits) {
    struct Case {
        uint16_t address;
        uint8_t value;
        const char* unit;
        std::function<bool()> took_it;
    } cases[] = {
        {0x2105, 0x01, "picture mode", [&] { return ppu->regs.bgmode == 0x01; }},
        {0x2181, 0x40, "WMADD low", [&] { return snes->wmdata_addr == 0x0040; }},
        {0x2183, 0x01, "WMADD bank", [&] { return snes->wmdata_addr == 0x10040; }},
        {0x2180, 0x12, "WMDATA", [&] { return ram[0x10040] == 0x12 && snes->wmdata_addr == 0x10041; }},
        {0x4016, 0x01, "pad strobe", [&] { return snes->pad_strobe == 1; }},
        {0x4200, 0x81, "NMITIMEN", [&] { return snes->nmi_enabled && snes->auto_joypad_enabled; }},
        {0x420C, 0x03, "HDMAEN",
         [&] { return snes->dma->channels[0].hdma_on && snes->dma->channels[1].hdma_on && snes->hdmaen_last == 0x03; }},
        {0x4305, 0x10, "DMA size", [&] { return (snes->dma->channels[0].size & 0xFF) == 0x10; }},
        {0x2140, 0x55, "APU port 0", [&] { return snes->apu->cpu_to_apu[0] == 0x55; }},
    };
    uint64_t clock = 1000;
    for (const Case& c : cases) {
        g_snes->cpu_state.master_clock = clock += 100;
        snes_io_write(c.address, c.value);
        EXPECT_TRUE(c.took_it()) << c.unit;
        EXPECT_EQ(snes->clock, clock) << c.unit << ": every I/O write catches the machine up";
    }
}

// Rows answered by a unit pass 0 as open bus, so their value can only come from the unit; the
// other rows must hand the given open-bus byte back unchanged.
TEST_F(SnesIo, ReadsReachTheirUnits) {
    snes_set_pad(0, 0x0800);  // $4218 holds the pad bit-reversed
    // The word is stored before the address is set because on this PPU a VMADD write also fills
    // the latch that $2139 returns.
    ppu->vram[0x0123] = 0xBE5A;
    ppu_write_register(ppu, 0x16, 0x23);
    ppu_write_register(ppu, 0x17, 0x01);
    ram[0x0100] = 0x77;
    snes->wmdata_addr = 0x0100;
    struct Case {
        uint16_t address;
        uint8_t open_bus;
        uint8_t expected;
        const char* unit;
    } cases[] = {{0x4218, 0x00, 0x10, "auto-joypad result"}, {0x2139, 0x00, 0x5A, "VRAM read, low byte"},
                 {0x2180, 0x00, 0x77, "WMDATA"},             {0x2181, 0x9C, 0x9C, "write-only WMADD"},
                 {0x2001, 0x3E, 0x3E, "MSU-1 off"},          {0x5000, 0x21, 0x21, "nothing"}};
    for (const Case& c : cases)
        EXPECT_EQ(snes_io_read(c.address, c.open_bus), c.expected) << c.unit << std::hex << " at " << c.address;
    EXPECT_EQ(snes->wmdata_addr, 0x0101u) << "the WMDATA read stepped its address";
    snes_io_write(0x4016, 1);
    snes_io_write(0x4016, 0);
    snes_io_read(0x4016, 0);
    EXPECT_EQ(snes->pad_serial1, 1) << "the serial read reached the pad port";
}

TEST_F(SnesIo, BeamLatchReadCatchesUpFirst) {
    g_snes->cpu_state.master_clock = 3 * kMasterCyclesPerLine + 1234;
    snes_io_read(0x2137, 0);
    EXPECT_EQ(snes->clock, g_snes->cpu_state.master_clock);
    EXPECT_EQ(ppu->latched_v, 3);
    EXPECT_EQ(ppu->latched_h, 1234 / 4);
}

TEST_F(SnesIo, PadStrobeFromGeneratedCodeReachesTheCpuIo) {
    snes_set_pad(0, 0x0A1C);
    bus_write8(&g_snes->cpu_state, 0x00, 0x4016, 0x01);
    EXPECT_EQ(snes->pad_strobe, 1);
    EXPECT_EQ(snes->pad_latch1, 0x0A1C);
    bus_write8(&g_snes->cpu_state, 0x80, 0x4016, 0x00);
    EXPECT_EQ(snes->pad_strobe, 0);
}

// A word to VMDATAL is one store when VMAIN steps after the high byte and
// no remap is set; otherwise the two bytes go through the register path
// and keep VMAIN's choices.
TEST_F(SnesIo, VramWordWrite) {
    // With VMAIN 0x00 the low byte CD lands at 0x1234 and steps the address, so AB goes to the
    // high half of 0x1235. Remap 1 swaps the upper three and lower five bits of the low address
    // byte, taking 0x21 (001 00001) to 0x09 (00001 001). A step of 32 from 0x7FFF gives 0x801F:
    // VMADD keeps bit 15, while the VRAM index is masked to 15 bits.
    struct Case {
        const char* name;
        uint8_t vmain;
        uint16_t at;
        uint16_t words[2];  // VRAM words at `at` and `at` + 1 afterwards
        uint16_t remapped;  // the word the remap sent the store to (0: none)
        uint16_t next;      // VMADD afterwards
        uint32_t changes;   // VRAM write counter steps
    } cases[] = {
        {"step after high", 0x80, 0x1234, {0xABCD, 0x0000}, 0, 0x1235, 1},
        {"step 32 after high", 0x81, 0x7FFF, {0xABCD, 0x0000}, 0, 0x801F, 1},
        {"step after low", 0x00, 0x1234, {0x00CD, 0xAB00}, 0, 0x1235, 2},
        {"remap 1", 0x84, 0x0021, {0x0000, 0x0000}, 0x0009, 0x0022, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memset(ppu->vram, 0, sizeof ppu->vram);
        ppu_write_register(ppu, 0x15, c.vmain);
        ppu_write_register(ppu, 0x16, c.at & 0xFF);
        ppu_write_register(ppu, 0x17, c.at >> 8);
        // The counter runs on across cases, so only its difference is compared.
        uint32_t changes = ppu->vram_changes;
        bus_write16(&g_snes->cpu_state, 0x00, 0x2118, 0xABCD);
        EXPECT_EQ(ppu->vram[c.at & 0x7FFF], c.words[0]);
        EXPECT_EQ(ppu->vram[(c.at + 1) & 0x7FFF], c.words[1]);
        if (c.remapped) {
            EXPECT_EQ(ppu->vram[c.remapped], 0xABCD);
        }
        EXPECT_EQ(ppu->vram_addr, c.next);
        EXPECT_EQ(ppu->vram_changes - changes, c.changes);
    }
}

TEST_F(SnesIo, ApuWordWriteSendsTheHighPortFirst) {
    uint64_t since = g_apu_port_events.index;
    snes_io_write16(0x2140, 0x1234);
    EXPECT_EQ(port_writes(since), (std::vector<std::pair<int, int>>{{1, 0x12}, {0, 0x34}}));
    EXPECT_EQ(snes->apu->cpu_to_apu[0], 0x34) << "before the first frame the latch is written at once";
    EXPECT_EQ(snes->apu->cpu_to_apu[1], 0x12);
    apu_timing_frame_start();
    // queue_write is a running count like the log index, so the two new entries are found by
    // modulo from the value held before the write.
    uint32_t queued = snes->apu->queue_write;
    bus_write16(&g_snes->cpu_state, 0x00, 0x2142, 0x5678);
    ASSERT_EQ(snes->apu->queue_write, queued + 2);
    const ApuPortWrite& first = snes->apu->queue[queued % kApuQueueSize];
    const ApuPortWrite& second = snes->apu->queue[(queued + 1) % kApuQueueSize];
    EXPECT_EQ((std::vector<int>{first.port, first.value, second.port, second.value}),
              (std::vector<int>{3, 0x56, 2, 0x78}));
}

// The boot ROM announces itself with $AA on port 0 and $BB on port 1; a
// word read brings the unit up to the CPU's time once and reads both.
TEST_F(SnesIo, ApuWordReadSyncsOnceForBothPorts) {
    apu_timing_frame_start();
    g_snes->cpu_state.master_clock = kMasterCyclesPerFrame / 2;
    EXPECT_EQ(snes->apu->apu_to_cpu[0], 0x00);
    EXPECT_EQ(bus_read16(&g_snes->cpu_state, 0x00, 0x2140), 0xBBAA);
    EXPECT_EQ(g_snes->cpu_state.open_bus, 0xBB);
    EXPECT_GE(snes->apu->apu_cycle, apu_target_cycles() - 8) << "the unit ran to the CPU's time";
}

// 0x0403 puts 3 in $4202 and 4 in $4203, giving 3 * 4 = 12 at $4216. The other order would
// multiply by the previous WRMPYA.
TEST_F(SnesIo, OtherWordWritesGoLowByteFirst) {
    // WRMPYB starts the multiplication with the WRMPYA already written.
    snes_io_write16(0x4202, 0x0403);
    EXPECT_EQ(snes_read(snes, 0x4216), 12);
}

}  // namespace
