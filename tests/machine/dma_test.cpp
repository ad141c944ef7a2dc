// General DMA and HDMA, observed through WMDATA: B addresses $80-$83 are
// the WRAM data port and its three address registers, so the stores a
// transfer leaves in work RAM show which B address each byte went to.
#include <gtest/gtest.h>

#include "runtime/machine/bus.h"
#include "runtime/machine/cpu_io.h"
#include "runtime/ppu/ppu_journal.h"
#include "test_stream.h"
#include "tests/support/machine_fixture.h"

namespace {

// What WMDATA and its address registers make of a byte sequence.
struct WmdataModel {
    std::vector<uint8_t> wram = std::vector<uint8_t>(0x20000);
    uint32_t address = 0;
    // Takes a B address and its byte and does what the real port would, so a test can replay a
    // transfer's byte order and compare the whole of work RAM.
    void write(uint8_t b, uint8_t v) {
        switch (b) {
        // The 17-bit mask takes the address from 0x1FFFF back to 0.
        case 0x80: wram[address] = v; address = (address + 1) & 0x1FFFF; break;
        // Replaces the low byte and keeps the rest, so a transfer that hits this register moves
        // its own destination: at 0x8001 a byte of 0xC2 leads to 0x80C2.
        case 0x81: address = (address & 0x1FF00) | v; break;
        case 0x82: address = (address & 0x100FF) | v << 8; break;
        case 0x83: address = (address & 0xFFFF) | (v & 1) << 16; break;
        }
    }
};

class DmaTest : public ::testing::Test {
protected:
    TestMachine m;
    Dma* dma() { return m.snes.dma; }
    DmaChannel& ch(int i) { return m.snes.dma->channels[i]; }
    // Fills $43x0-$43x6 through the bus, as a program would, without starting anything. Channel 5
    // has its registers from $4350. The indirect bank at $43x7 is not set here; tests with
    // indirect HDMA write it themselves.
    void set_channel(int i, uint8_t control, uint8_t b, uint32_t source, uint16_t size) {
        uint16_t base = (uint16_t)(0x4300 | i << 4);
        snes_write(&m.snes, base + 0, control);
        snes_write(&m.snes, base + 1, b);
        snes_write(&m.snes, base + 2, source & 0xFF);
        snes_write(&m.snes, base + 3, (source >> 8) & 0xFF);
        snes_write(&m.snes, base + 4, (source >> 16) & 0xFF);
        snes_write(&m.snes, base + 5, size & 0xFF);
        snes_write(&m.snes, base + 6, size >> 8);
    }
    // Static because the charge hook is a captureless lambda and cannot reach the fixture. It
    // outlives a test, so SetUp must zero it.
    static uint64_t s_charged;
    void SetUp() override {
        s_charged = 0;
        m.snes.cycle_charge = [](Snes*, uint64_t cycles) { s_charged += cycles; };
    }
    void TearDown() override { m.snes.cycle_charge = nullptr; }
};
uint64_t DmaTest::s_charged = 0;

// Sends eight bytes in each mode and lets the model replay them. In mode 1, 0x21 is stored at 0,
// then 0x43 goes to $2181 and moves the address to 0x43, where 0x65 lands; the last byte, 0x6F,
// leaves the address at 0x6F.
TEST_F(DmaTest, EachModeSendsItsUnitToTheRightBAddresses) {
    // One row per mode, giving the B address offset of each byte in a unit of four. Two-byte
    // patterns are written out twice so that j & 3 can index any row.
    const uint8_t offsets[8][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
                                   {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1}};
    const uint8_t source[8] = {0x21, 0x43, 0x65, 0x87, 0x09, 0x2B, 0x4D, 0x6F};
    for (int mode = 0; mode < 8; mode++) {
        // A new machine for each mode, since the stores and the port address of one mode would
        // otherwise remain for the next.
        TestMachine fresh;
        memcpy(&fresh.wram[0x18000], source, 8);
        WmdataModel model;
        memcpy(&model.wram[0x18000], source, 8);
        for (int j = 0; j < 8; j++) model.write((uint8_t)(0x80 + offsets[mode][j & 3]), source[j]);

        Snes* s = &fresh.snes;
        // SetUp gave a hook to m, not to this machine, so it needs its own; the cost is of no
        // interest here.
        s->cycle_charge = [](Snes*, uint64_t) {};
        snes_write(s, 0x4300, (uint8_t)mode);
        snes_write(s, 0x4301, 0x80);
        snes_write(s, 0x4302, 0x00);
        snes_write(s, 0x4303, 0x80);
        snes_write(s, 0x4304, 0x7F);
        snes_write(s, 0x4305, 8);
        snes_write(s, 0x4306, 0);
        // The transfer has finished when this write returns, so the checks can follow at once.
        snes_write(s, 0x420B, 0x01);
        EXPECT_EQ(s->wmdata_addr, model.address) << "mode " << mode;
        EXPECT_TRUE(std::equal(model.wram.begin(), model.wram.end(), fresh.wram.begin())) << "mode " << mode;
        EXPECT_EQ(s->dma->channels[0].dma_on, 0);
        EXPECT_EQ(s->dma->channels[0].unit_pos, 0);
    }
}

TEST_F(DmaTest, SizeZeroMoves65536BytesAndCostsAccordingly) {
    for (uint32_t i = 0; i < 0x10000; i++) m.wram[0x10000 + i] = (uint8_t)(i * 13 + 1);
    set_channel(0, 0x00, 0x80, 0x7F0000, 0);
    snes_write(&m.snes, 0x420B, 0x01);
    // 12 for the transfer, 8 for the channel and 8 for each byte: 524,308 in total.
    EXPECT_EQ(s_charged, 12u + 8u + 8u * 65536u);
    EXPECT_EQ(m.snes.wmdata_addr, 0x10000u);
    EXPECT_TRUE(std::equal(m.wram.begin(), m.wram.begin() + 0x10000, m.wram.begin() + 0x10000));
    EXPECT_EQ(ch(0).size, 0);
    // The source address wraps within its bank, so after 65536 bytes it is back at 0 and the bank
    // has not moved on.
    EXPECT_EQ(ch(0).aAdr, 0);
    EXPECT_FALSE(dma_step(dma()));
}

TEST_F(DmaTest, FixedAndDecrementingSources) {
    const uint8_t data[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    memcpy(&m.wram[0x1000], data, 4);
    snes_write(&m.snes, 0x2181, 0x00);
    snes_write(&m.snes, 0x2182, 0x20);
    set_channel(0, 0x08, 0x80, 0x7E1000, 4);  // fixed
    snes_write(&m.snes, 0x420B, 0x01);
    EXPECT_EQ(std::vector<uint8_t>(&m.wram[0x2000], &m.wram[0x2004]), (std::vector<uint8_t>{0xA1, 0xA1, 0xA1, 0xA1}));
    EXPECT_EQ(ch(0).aAdr, 0x1000);

    set_channel(1, 0x10, 0x80, 0x7E1003, 4);  // decrementing
    // The WMDATA address was not set again, so these four bytes follow the first transfer's at
    // 0x2004.
    snes_write(&m.snes, 0x420B, 0x02);
    EXPECT_EQ(std::vector<uint8_t>(&m.wram[0x2004], &m.wram[0x2008]), (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));
    // Four steps down from 0x1003 end one below the last byte read, at 0x0FFF.
    EXPECT_EQ(ch(1).aAdr, 0x0FFF);
}

TEST_F(DmaTest, ChannelsRunInOrderAndTheCostCountsEveryChannel) {
    m.wram[0x100] = 0x11;
    m.wram[0x101] = 0x22;
    m.wram[0x200] = 0x33;
    snes_write(&m.snes, 0x2181, 0x00);
    snes_write(&m.snes, 0x2182, 0x30);
    // Channel 5 is set up before channel 2 on purpose: the stored order 0x11, 0x22, 0x33 then
    // shows that the channel number decides, not the order of setup.
    set_channel(5, 0x00, 0x80, 0x7E0200, 1);
    set_channel(2, 0x00, 0x80, 0x7E0100, 2);
    // 0x24 is bits 2 and 5. The start cost of 12 is charged once, the 8 for each channel: 12 + 24
    // + 16 = 52.
    snes_write(&m.snes, 0x420B, 0x24);
    EXPECT_EQ(s_charged, 12u + (8 + 8 * 2) + (8 + 8 * 1));
    EXPECT_EQ(std::vector<uint8_t>(&m.wram[0x3000], &m.wram[0x3003]), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
}

// A program that starts a general transfer on its HDMA channel as well
// ($420B = $03 with HDMA on channel 1) keeps that channel's table start.
TEST_F(DmaTest, AChannelThatHdmaOwnsTakesNoPartInAGeneralTransfer) {
    m.wram[0x100] = 0x11;
    snes_write(&m.snes, 0x2181, 0x00);
    snes_write(&m.snes, 0x2182, 0x30);
    set_channel(0, 0x00, 0x80, 0x7E0100, 1);
    set_channel(1, 0x00, 0x80, 0x7E0200, 0x40);
    // HDMA must be enabled before the $420B write, or channel 1 would count as an ordinary channel
    // there.
    snes_write(&m.snes, 0x420C, 0x02);
    snes_write(&m.snes, 0x420B, 0x03);
    // Channel 1 adds neither its 8 cycles nor any bytes to the cost.
    EXPECT_EQ(s_charged, 12u + (8 + 8 * 1));
    EXPECT_EQ(m.wram[0x3000], 0x11);
    EXPECT_EQ(m.snes.wmdata_addr, 0x3001u) << "channel 1 moved nothing";
    EXPECT_EQ(ch(1).aAdr, 0x0200);
    EXPECT_EQ(ch(1).size, 0x40);
}

TEST_F(DmaTest, BToADirectionReadsTheBBus) {
    const uint8_t data[3] = {0x0A, 0x0B, 0x0C};
    memcpy(&m.wram[0x4000], data, 3);
    snes_write(&m.snes, 0x2181, 0x00);
    snes_write(&m.snes, 0x2182, 0x40);
    // Bit 7 of the control byte turns the direction round: $2180 is read, stepping through
    // 0x4000-0x4002, and the A address $7E:5000 receives the bytes.
    set_channel(0, 0x80, 0x80, 0x7E5000, 3);
    snes_write(&m.snes, 0x420B, 0x01);
    EXPECT_EQ(std::vector<uint8_t>(&m.wram[0x5000], &m.wram[0x5003]), (std::vector<uint8_t>{0x0A, 0x0B, 0x0C}));
}

TEST_F(DmaTest, RegistersAfterResetAndTheSpareByte) {
    EXPECT_EQ(snes_read(&m.snes, 0x4300), 0xFF);
    EXPECT_EQ(snes_read(&m.snes, 0x437C), 0);
    snes_write(&m.snes, 0x431B, 0x5E);
    // $43xB and $43xF reach the same stored byte, so a write to one is read through the other.
    EXPECT_EQ(snes_read(&m.snes, 0x431F), 0x5E);
    // 0x2D is 0x20 + 0x08 + 0x05: bit 5, the fixed flag and mode 5.
    snes_write(&m.snes, 0x4320, 0x2D);  // bit 5 is stored, mode 5
    EXPECT_EQ(snes_read(&m.snes, 0x4320), 0x2D);
    EXPECT_EQ(ch(2).bit5, 1);
    EXPECT_EQ(ch(2).mode, 5);
    EXPECT_EQ(ch(2).fixed, 1);
}

// The whole-transfer run against dma_step called until it returns false,
// from the same start, including B-to-A bytes that land on the DMA
// registers of the running channel or on $420B.
TEST_F(DmaTest, GeneralRunLeavesWhatTheStepLoopLeaves) {
    struct Case {
        const char* name;
        uint8_t control, b;
        // The A-bus address: the source for A to B, the destination for B to A. $004305 makes
        // channel 0 overwrite its own size while it is running.
        uint32_t target;
        uint16_t size;
        uint8_t enable;
    };
    const Case cases[] = {
        {"two channels A to B", 0x01, 0x80, 0x7E1000, 5, 0x05},
        {"B to A onto its own size", 0x88, 0x80, 0x004305, 3, 0x01},
        {"B to A onto its own control", 0x80, 0x80, 0x004300, 4, 0x01},
        {"B to A onto $420B", 0x88, 0x80, 0x00420B, 2, 0x01},
    };
    for (const Case& k : cases) {
        // Prepares a machine in the same way for both variants, so a difference afterwards can
        // come only from how the transfer was run.
        auto run = [&](TestMachine& t, bool stepped) {
            Snes* s = &t.snes;
            // $02 first (starts channel 1 through $420B), then sizes ending at 1.
            for (int i = 0; i < 8; i++) t.wram[0x3000 + i] = (uint8_t)(i == 0 ? 0x02 : i < 6 ? i * 7 + 9 : 1);
            t.wram[0x1000] = 0x02;
            snes_write(s, 0x2181, 0x00);
            snes_write(s, 0x2182, 0x30);
            const uint8_t setup[2][7] = {
                {k.control, k.b, (uint8_t)k.target, (uint8_t)(k.target >> 8), (uint8_t)(k.target >> 16),
                 (uint8_t)k.size, (uint8_t)(k.size >> 8)},
                {0x00, 0x80, 0x00, 0x10, 0x7E, 3, 0},
            };
            // The step of 0x20 makes the second setup row channel 2, not channel 1, which is why
            // the first case enables 0x05.
            for (int ch = 0; ch < 2; ch++)
                for (int r = 0; r < 7; r++) snes_write(s, (uint16_t)(0x4300 + ch * 0x20 + r), setup[ch][r]);
            // Called directly because a write to $420B would run the transfer to its end and leave
            // nothing to step through.
            dma_enable(s->dma, k.enable, false);
            if (stepped) {
                // The body is empty because dma_step does the work and returns false once nothing
                // is left.
                while (dma_step(s->dma)) {
                }
            } else {
                dma_run_general(s->dma);
            }
        };
        TestMachine stepped, whole;
        // Two machines exist at this point, so the global must be set to the one about to run;
        // otherwise work done through g_snes would land in the other.
        g_snes = &stepped.snes;
        run(stepped, true);
        g_snes = &whole.snes;
        run(whole, false);
        EXPECT_EQ(memcmp(stepped.snes.dma->channels, whole.snes.dma->channels, sizeof(DmaChannel) * 8), 0)
            << k.name;
        EXPECT_EQ(stepped.snes.dma->budget, whole.snes.dma->budget) << k.name;
        EXPECT_EQ(stepped.snes.dma->busy, whole.snes.dma->busy) << k.name;
        EXPECT_EQ(stepped.snes.wmdata_addr, whole.snes.wmdata_addr) << k.name;
        EXPECT_TRUE(stepped.wram == whole.wram) << k.name;
        // Both ways of running must leave the PPU's write source at 0, so that later writes are
        // not taken for DMA.
        EXPECT_EQ(stepped.snes.ppu->write_source, 0) << k.name;
        EXPECT_EQ(whole.snes.ppu->write_source, 0) << k.name;
    }
}

// HDMA tables live in bank $7E; channel 0 writes WMDATA so each line's
// transfers land one after another in work RAM from $7E:8000.
class HdmaTest : public DmaTest {
protected:
    void SetUp() override {
        // The base SetUp must still run, as it zeroes the cycle count and installs the charge
        // hook.
        DmaTest::SetUp();
        snes_write(&m.snes, 0x2181, 0x00);
        snes_write(&m.snes, 0x2182, 0x80);
    }
    // The offset is within bank $7E, the first 64 KB of work RAM. There is no bounds check, so a
    // table must fit behind its start.
    void table(uint16_t at, std::vector<uint8_t> bytes) { memcpy(&m.wram[at], bytes.data(), bytes.size()); }
    // Runs lines and returns how many bytes each line sent.
    std::vector<uint32_t> run_lines(int lines) {
        std::vector<uint32_t> sent;
        for (int i = 0; i < lines; i++) {
            // The port address serves as a byte counter. This holds only while the channel writes
            // to $2180 alone; a mode that also reaches $2181 would change the address itself, so
            // such tests call dma_hdma_line directly.
            uint32_t before = m.snes.wmdata_addr;
            dma_hdma_line(dma());
            sent.push_back(m.snes.wmdata_addr - before);
        }
        return sent;
    }
    std::vector<uint8_t> written(size_t n) { return std::vector<uint8_t>(&m.wram[0x8000], &m.wram[0x8000 + n]); }
};

TEST_F(HdmaTest, DirectEntriesWithAndWithoutRepeat) {
    // 0x02 covers two lines and sends A0 on the first one only. 0x83 has bit 7 set, so it sends a
    // new byte on each of its three lines. The 0 ends the table, which gives 1, 0, 1, 1, 1, 0.
    table(0x1000, {0x02, 0xA0, 0x83, 0xB0, 0xB1, 0xB2, 0x00});
    set_channel(0, 0x00, 0x80, 0x7E1000, 0);
    snes_write(&m.snes, 0x420C, 0x01);
    dma_hdma_init(dma());
    EXPECT_EQ(dma_pending_hdma(dma()), 0);
    EXPECT_EQ(run_lines(6), (std::vector<uint32_t>{1, 0, 1, 1, 1, 0}));
    EXPECT_EQ(written(4), (std::vector<uint8_t>{0xA0, 0xB0, 0xB1, 0xB2}));
    EXPECT_EQ(ch(0).hdma_done, 1);

    // The next frame starts the table again.
    dma_hdma_init(dma());
    EXPECT_EQ(ch(0).hdma_done, 0);
    EXPECT_EQ(run_lines(1), (std::vector<uint32_t>{1}));
    // The table starts over but the port address does not, so the second frame's first byte
    // follows the four already stored.
    EXPECT_EQ(m.wram[0x8004], 0xA0);
}

TEST_F(HdmaTest, IndirectEntriesReadTheirDataThroughTheIndirectAddress) {
    // 0x82 takes two lines of data from $2000, 0x01 one line from $2010. The pointers are stored
    // low byte first and their bank comes from $4307.
    table(0x1000, {0x82, 0x00, 0x20, 0x01, 0x10, 0x20, 0x00});
    table(0x2000, {0xC1, 0xC2, 0xC3, 0xC4});
    table(0x2010, {0xD1, 0xD2});
    set_channel(0, 0x41, 0x80, 0x7E1000, 0);  // indirect, mode 1 (2 bytes)
    snes_write(&m.snes, 0x4307, 0x7E);
    snes_write(&m.snes, 0x420C, 0x01);
    dma_hdma_init(dma());
    // During indirect HDMA the size field holds the address of the data, so it shows which entry
    // has been fetched.
    EXPECT_EQ(ch(0).size, 0x2000);
    // Mode 1's second byte goes to $81 (the WMDATA low address): follow it.
    WmdataModel model;
    model.address = 0x8000;
    const uint8_t sent[] = {0xC1, 0xC2, 0xC3, 0xC4, 0xD1, 0xD2};
    for (int j = 0; j < 6; j++) model.write((uint8_t)(0x80 + (j & 1)), sent[j]);
    dma_hdma_line(dma());
    dma_hdma_line(dma());
    EXPECT_EQ(ch(0).size, 0x2010);  // next entry fetched after the repeat run
    dma_hdma_line(dma());
    EXPECT_EQ(ch(0).hdma_done, 1);
    EXPECT_EQ(m.snes.wmdata_addr, model.address);
    EXPECT_EQ(m.wram[0x8000], model.wram[0x8000]);
    EXPECT_EQ(m.wram[model.address - 1], model.wram[model.address - 1]);
    // C1 goes to 0x8000, then C2 sets the low address byte to 0xC2, so the second line's C3 lands
    // at 0x80C2.
    EXPECT_EQ(m.wram[0x80C2], 0xC3);
}

TEST_F(HdmaTest, ChannelEnabledMidFrameStartsAtItsNextLine) {
    table(0x1000, {0x01, 0xE1, 0x01, 0xE2, 0x00});
    set_channel(0, 0x00, 0x80, 0x7E1000, 0);
    // This call has to come before the $420C write. With the order reversed the channel would
    // start with the frame and the first line would already send a byte.
    dma_hdma_init(dma());  // not enabled yet: nothing starts
    snes_write(&m.snes, 0x420C, 0x01);
    EXPECT_EQ(dma_pending_hdma(dma()), 0x01);
    EXPECT_EQ(m.snes.hdmaen_last, 0x01);
    // The first line passes without a byte while the pending channel is started; the table entries
    // follow on the next two.
    EXPECT_EQ(run_lines(3), (std::vector<uint32_t>{0, 1, 1}));
    EXPECT_EQ(written(2), (std::vector<uint8_t>{0xE1, 0xE2}));
    snes_write(&m.snes, 0x420C, 0x00);
    EXPECT_EQ(dma_pending_hdma(dma()), 0);
    EXPECT_EQ(ch(0).hdma_on, 0);
}

TEST_F(HdmaTest, ReplayWritesTheComingLineWithoutAdvancing) {
    // 0x41 has bit 7 clear, so it is a count of 65 lines with one transfer, taken from $7E:3000.
    table(0x1000, {0x41, 0x00, 0x30, 0x00});
    table(0x3000, {0xF1});
    set_channel(0, 0x40, 0x80, 0x7E1000, 0);
    snes_write(&m.snes, 0x4307, 0x7E);
    snes_write(&m.snes, 0x420C, 0x01);
    dma_hdma_init(dma());
    // Saved before the replay, since these three fields are the channel's place in its table and
    // must come out unchanged.
    uint16_t table_addr = ch(0).table_addr, size = ch(0).size;
    uint8_t line_count = ch(0).line_count;
    dma_hdma_line_replay(dma());
    EXPECT_EQ(m.wram[0x8000], 0xF1);
    EXPECT_EQ(ch(0).table_addr, table_addr);
    EXPECT_EQ(ch(0).size, size);
    EXPECT_EQ(ch(0).line_count, line_count);
    EXPECT_EQ(m.snes.ppu->write_source, 0);
}

TEST_F(DmaTest, SaveBlockPutsEachFieldAtItsOffsetAndRoundTrips) {
    // Channel 3 is used so that a wrong record size shows up: its block starts at 3 * 26 = 78,
    // behind three other channels.
    DmaChannel& c = ch(3);
    c = DmaChannel{};
    c.bAdr = 0x18; c.aAdr = 0x1234; c.src_bank = 0x7E; c.size = 0x5678; c.ind_bank = 0x9A;
    c.table_addr = 0xBCDE; c.line_count = 0x85; c.reg_43xb = 0x42; c.dma_on = 1; c.hdma_on = 1;
    c.mode = 5; c.fixed = 0; c.dec = 1; c.bit5 = 1; c.indirect = 0; c.fromB = 1;
    c.hdma_transfer = 1; c.hdma_done = 0; c.unit_pos = 2;
    dma()->budget = 0x01020304;
    dma()->busy = 1;
    dma()->hdma_init_pending = 0x08;

    VectorStream out(true);
    dma_serialize(dma(), &out.s);
    // Eight channels of 26 bytes make 208, the budget and busy part brings it to 216, and six more
    // bytes follow.
    ASSERT_EQ(out.bytes.size(), 222u);
    const uint8_t* r = out.bytes.data() + 3 * 26;
    // The 16-bit fields are stored low byte first, so aAdr 0x1234 appears as 0x34, 0x12.
    const std::vector<uint8_t> expected = {0x18, 0, 0x34, 0x12, 0x7E, 0, 0x78, 0x56, 0x9A, 0, 0xDE, 0xBC, 0x85,
                                           0x42, 1, 1, 5, 0, 1, 0, 1, 1, 1, 0, 2, 0};
    EXPECT_EQ(std::vector<uint8_t>(r, r + 26), expected);
    EXPECT_EQ(std::vector<uint8_t>(&out.bytes[208], &out.bytes[216]),
              (std::vector<uint8_t>{0, 0, 0x04, 0x03, 0x02, 0x01, 1, 0}));

    TestMachine other;
    VectorStream in(false);
    in.bytes = out.bytes;
    dma_serialize(other.snes.dma, &in.s);
    EXPECT_FALSE(in.s.error);
    EXPECT_EQ(in.pos, 222u);
    VectorStream again(true);
    dma_serialize(other.snes.dma, &again.s);
    // Writing the loaded state out again compares the whole block, including fields that have no
    // check of their own.
    EXPECT_EQ(again.bytes, out.bytes);
    EXPECT_EQ(other.snes.dma->channels[3].bit5, 1);
    EXPECT_EQ(other.snes.dma->channels[3].indirect, 0);
}

// Only versions 6 and 7 wrote the 216-byte block; a later image is never
// read that way, whatever the bytes 216 ahead say.
TEST_F(DmaTest, OlderBlockBeforeThePictureChunkIsReadIn216Bytes) {
    // The header appended below makes 224 bytes, enough for either reading, so the position
    // afterwards tells which length was taken.
    std::vector<uint8_t> legacy(216, 0);
    legacy[1 * 26 + 0] = 0x22;  // channel 1 bAdr
    legacy[208] = 0x10;         // budget
    // Any non-zero busy value is loaded as 1, which the check for version 7 relies on.
    legacy[212] = 7;            // busy, non-zero
    const uint8_t head[8] = {'P', 'P', 'U', '0', 0x60, 0x04, 0x01, 0x00};  // 66,656
    legacy.insert(legacy.end(), head, head + 8);
    for (uint32_t version : {7u, 8u}) {
        SCOPED_TRACE(version);
        snes_set_state_version(version);
        // Set to a value that is neither 0 nor left over, so that clearing it in version 7 can be
        // told from leaving it alone in version 8.
        dma()->hdma_init_pending = 0xFF;
        VectorStream in(false);
        in.bytes = legacy;
        dma_serialize(dma(), &in.s);
        // The version is set globally, not in the stream, so it is put back at once to keep it out
        // of later loads.
        snes_set_state_version(0);
        EXPECT_EQ(ch(1).bAdr, 0x22);
        if (version == 7) {
            EXPECT_EQ(in.pos, 216u);
            EXPECT_EQ(dma()->budget, 0x10u);
            EXPECT_EQ(dma()->busy, 1);
            EXPECT_EQ(dma()->hdma_init_pending, 0);
        } else {
            EXPECT_EQ(in.pos, 222u);
            EXPECT_EQ(dma()->hdma_init_pending, 0xFF);
        }
    }
}

}  // namespace
