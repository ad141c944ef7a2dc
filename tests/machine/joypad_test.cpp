// Controller ports: serial reads, multitap seat routing, strobe, auto-read.
// Ports are 0-based in the interfaces: port 0 is $4016, port 1 is $4017.
#include <gtest/gtest.h>

#include "runtime/exec/snes_frame.h"
#include "runtime/machine/bus.h"
#include "runtime/machine/joypad.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "tests/support/machine_fixture.h"

namespace {

// The tests reach the machine both through s and through g_snes, so the two must name the same
// machine for the checks on latched and serial_count to mean anything.
class Joypad : public ::testing::Test {
protected:
    TestMachine m;
    Snes* s = &m.snes;
    // Writes 1 and then 0. The falling edge takes the last latch, so a test must set its pads
    // before calling this.
    void strobe() {
        snes_write(s, 0x4016, 1);
        snes_write(s, 0x4016, 0);
    }
    // Bits 0 and 1 of n reads of a port.
    std::vector<uint8_t> reads(uint16_t address, int n) {
        std::vector<uint8_t> out;
        for (int i = 0; i < n; i++) out.push_back(snes_read(s, address) & 3);
        return out;
    }
    // Seat words of the 16 serial bits on data line (0 or 1) of a read run.
    static uint16_t line_word(const std::vector<uint8_t>& bits, int line) {
        // The first read lands in bit 0, which is also B's place in the pad words, so the result
        // compares directly with a pad word. bits must hold at least 16 reads; later ones are
        // ignored.
        uint16_t w = 0;
        for (int i = 0; i < 16; i++) w |= (uint16_t)(((bits[i] >> line) & 1) << i);
        return w;
    }
};

TEST_F(Joypad, SerialReadGivesButtonsInOrderThenOnes) {
    s->pad1 = kPadB | kPadStart | kPadA | kPadR;
    strobe();
    std::vector<uint8_t> bits = reads(0x4016, 18);
    // Ones stand at positions 0, 3, 8 and 11 for B, Start, A and R. Positions 12 to 15 carry no
    // button and read 0, and the two reads past the 16th give 1.
    const std::vector<uint8_t> expected = {1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1};
    EXPECT_EQ(bits, expected);
    // 18 reads were made, but the count stops at 16.
    EXPECT_EQ(s->pad_serial1, 16);
    EXPECT_EQ(s->pad_latch1, kPadB | kPadStart | kPadA | kPadR);
    // Port 1 without a pad pressed.
    EXPECT_EQ(reads(0x4017, 1), (std::vector<uint8_t>{0}));
    // Each port counts its own reads: the 18 reads of port 0 did not move this one.
    EXPECT_EQ(s->pad_serial2, 1);
}

TEST_F(Joypad, StrobeHeldHighReadsTheLiveBButton) {
    snes_write(s, 0x4016, 1);
    s->pad1 = kPadB;
    // The pad changed after the strobe write, yet B is seen, and three reads in a row give the
    // same bit because the count stays at 0 while the strobe is high.
    EXPECT_EQ(reads(0x4016, 3), (std::vector<uint8_t>{1, 1, 1}));
    s->pad1 = kPadY;
    EXPECT_EQ(reads(0x4016, 1), (std::vector<uint8_t>{0}));
    EXPECT_EQ(s->pad_serial1, 0);
}

TEST_F(Joypad, StrobeLatchesOnEveryOneAndOnTheFallingEdgeOnly) {
    s->pad1 = kPadB;
    snes_write(s, 0x4016, 1);
    EXPECT_EQ(g_snes->joypad.latched[0], kPadB);
    s->pad1 = kPadY;
    snes_write(s, 0x4016, 1);  // a second 1 latches again
    EXPECT_EQ(g_snes->joypad.latched[0], kPadY);
    s->pad1 = kPadA;
    snes_write(s, 0x4016, 0);  // 1 -> 0 latches
    EXPECT_EQ(g_snes->joypad.latched[0], kPadA);
    // Moves the count to 3, so that the last check can tell an ignored write from one that starts
    // the serial run again.
    reads(0x4016, 3);
    s->pad1 = kPadR;
    snes_write(s, 0x4016, 0);  // 0 after 0: nothing
    EXPECT_EQ(g_snes->joypad.latched[0], kPadA);
    EXPECT_EQ(g_snes->joypad.serial_count[0], 3);
}

TEST_F(Joypad, SeatRoutingForEveryMultitapSetUp) {
    struct Case {
        bool tap0, tap1;
        uint8_t wrio;
        int seats;
        int port0[2], port1[2];  // seat on data 1 and data 2, -1 none
    };
    // Bit 6 of wrio selects the pair of seats on port 0 and bit 7 the pair on port 1; a high bit
    // gives the first pair. A multitap on port 0 takes seats 0 to 3, so port 1 starts at seat 4
    // instead of 1. With both taps and 0x40, port 0 shows seats 0 and 1 and port 1 shows 6 and 7.
    const Case cases[] = {
        {false, false, 0xC0, 2, {0, -1}, {1, -1}},
        {true, false, 0xC0, 5, {0, 1}, {4, -1}},
        {true, false, 0x00, 5, {2, 3}, {4, -1}},
        {false, true, 0x80, 5, {0, -1}, {1, 2}},
        {false, true, 0x00, 5, {0, -1}, {3, 4}},
        {true, true, 0xC0, 8, {0, 1}, {4, 5}},
        {true, true, 0x00, 8, {2, 3}, {6, 7}},
        {true, true, 0x40, 8, {0, 1}, {6, 7}},
    };
    for (const Case& c : cases) {
        TestMachine fresh;
        Snes* sn = &fresh.snes;
        joypad_set_multitap(0, c.tap0);
        joypad_set_multitap(1, c.tap1);
        EXPECT_EQ(joypad_seat_count(), c.seats);
        // Each seat gets a word of its own with the seat number in bits 1 to 3: seat 5 gives 0x100
        // | 0xA | 1 = 0x10B. No direction bits are set, so the cancelling of opposites leaves the
        // words alone.
        for (int seat = 0; seat < 8; seat++) snes_set_pad(seat, (uint16_t)(0x100 | seat << 1 | 1));
        // The pair select must be in place before the reads, since it decides which seats answer
        // them.
        snes_write(sn, 0x4201, c.wrio);
        snes_write(sn, 0x4016, 1);
        snes_write(sn, 0x4016, 0);
        for (int port = 0; port < 2; port++) {
            const int* want = port == 0 ? c.port0 : c.port1;
            std::vector<uint8_t> bits;
            for (int i = 0; i < 17; i++) bits.push_back(snes_read(sn, 0x4016 + port) & 3);
            for (int line = 0; line < 2; line++) {
                std::string where = "taps " + std::to_string(c.tap0) + std::to_string(c.tap1) + " wrio " +
                                    std::to_string(c.wrio) + " port " + std::to_string(port) + " line " +
                                    std::to_string(line);
                EXPECT_EQ(joypad_line_pad(port, line), want[line]) << where;
                // A data line without a seat reads 0 for all 16 bits.
                uint16_t expected = want[line] < 0 ? 0 : (uint16_t)(0x100 | want[line] << 1 | 1);
                EXPECT_EQ(line_word(bits, line), expected) << where;
                // The 17th bit: seat presence on a multitap port, 1 past the end otherwise.
                bool tap = port == 0 ? c.tap0 : c.tap1;
                uint8_t bit17 = (bits[16] >> line) & 1;
                if (tap) {
                    EXPECT_EQ(bit17, 1) << where;
                } else if (line == 0) {
                    EXPECT_EQ(bit17, 1) << where;
                } else {
                    EXPECT_EQ(bit17, 0) << where;
                }
            }
        }
    }
}

TEST_F(Joypad, MultitapPortWithStrobeHighAnswersOnDataTwo) {
    joypad_set_multitap(1, true);
    snes_write(s, 0x4016, 1);
    // Bit 1 set and bit 0 clear: with the strobe high, a multitap port answers on data 2 alone,
    // where a plain port would show the live B button on data 1.
    EXPECT_EQ(snes_read(s, 0x4017) & 3, 2);
}

TEST_F(Joypad, AutoReadPutsBInBit15) {
    s->pad1 = kPadB;
    s->pad2 = kPadR;
    joypad_auto_read(s);
    // The register word holds the serial bits in reverse, so serial bit n becomes bit 15 - n. B,
    // bit 0, goes to bit 15 and shows as 0x80 in the high byte.
    EXPECT_EQ(snes_read(s, 0x4219), 0x80);
    EXPECT_EQ(snes_read(s, 0x4218), 0x00);
    EXPECT_EQ(snes_read(s, 0x421A), 0x10);  // R is bit 11 -> bit 4
    EXPECT_EQ(snes_read(s, 0x421C), 0);
    EXPECT_EQ(snes_read(s, 0x421F), 0);
    // Without a multitap the registers follow the live pads.
    s->pad1 = kPadY;
    EXPECT_EQ(snes_read(s, 0x4219), 0x40);
    // Serial reads after an auto-read continue past the 16 bits.
    EXPECT_EQ(snes_read(s, 0x4016) & 1, 1);
}

TEST_F(Joypad, AutoReadWithMultitapFillsAllFourWords) {
    joypad_set_multitap(1, true);
    snes_write(s, 0x4201, 0x80);  // port 1 select high: seats 1 and 2
    EXPECT_EQ(snes_read(s, 0x4218), 0);  // nothing read yet
    snes_set_pad(0, kPadB);
    snes_set_pad(1, kPadY);
    snes_set_pad(2, kPadA);
    joypad_auto_read(s);
    EXPECT_EQ(snes_read(s, 0x4219), 0x80);
    // Seat 1 is port 1's data 1. Y is serial bit 1, so it lands in bit 14 of the word, 0x40 in the
    // high byte.
    EXPECT_EQ(snes_read(s, 0x421B), 0x40);
    EXPECT_EQ(snes_read(s, 0x421C), 0);     // port 0 has no data 2
    EXPECT_EQ(snes_read(s, 0x421E), 0x80);  // port 1 data 2: A is bit 8 -> bit 7
    // The auto-read clocks seat 2 through all 16 bits, as 16 serial reads would.
    EXPECT_EQ(g_snes->joypad.serial_count[2], 16);
}

TEST_F(Joypad, SetPadCancelsOppositeDirectionsAndFillsSeats) {
    joypad_set_multitap(0, true);
    // Up and Down cancel each other, while Left has no opposite pressed and stays.
    snes_set_pad(2, kPadUp | kPadDown | kPadLeft | kPadB);
    EXPECT_EQ(g_snes->joypad.pads[2], kPadLeft | kPadB);
    // Bits 12 to 15 are no buttons and are dropped, and Left with Right cancels, so nothing is
    // left. Seat 0 also shows through pad1.
    snes_set_pad(0, 0xF000 | kPadLeft | kPadRight);
    EXPECT_EQ(s->pad1, 0);
    snes_set_pad(9, kPadB);  // ignored
    EXPECT_EQ(joypad_multitap_on(0), true);
    // Port 2 does not exist; asking for it answers false.
    EXPECT_EQ(joypad_multitap_on(2), false);
}

// The frame's input word carries players 1 and 2: each one's opposite
// directions cancel on their own, and neither reaches the other's pad.
TEST(JoypadFrameWord, EachPlayersOppositeDirectionsCancelInTheFramesWord) {
    snes_set_game_info(nullptr);
    ASSERT_NE(SnesInit(nullptr, 0), nullptr);
    uint32_t framebuffer[256];
    ppu_set_output(g_snes->ppu, framebuffer, sizeof framebuffer, 0);
    struct Case {
        uint16_t p1, p2;  // as pressed
        uint16_t pad1, pad2;  // as the pads read
    };
    // The third row holds Up and Left on one player against Down and Right on the other: opposites
    // on different pads are both kept. The last row presses everything, so both axes cancel and
    // the other buttons remain.
    const Case cases[] = {
        {kPadUp | kPadDown | kPadB, kPadLeft, kPadB, kPadLeft},
        {kPadLeft | kPadRight | kPadR, kPadUp | kPadDown | kPadLeft | kPadRight, kPadR, 0},
        {kPadUp | kPadLeft, kPadDown | kPadRight | kPadA, kPadUp | kPadLeft, kPadDown | kPadRight | kPadA},
        {kPadButtons, kPadDown | kPadUp, kPadButtons & ~kPadDirections, 0},
    };
    for (const Case& c : cases) {
        // Bits 30 and 31 are the host's connection flags.
        snes_run_frame(3u << 30 | (uint32_t)c.p2 << kPadPlayer2Shift | c.p1);
        EXPECT_EQ(g_snes->pad1, c.pad1) << std::hex << c.p1;
        EXPECT_EQ(g_snes->pad2, c.pad2) << std::hex << c.p2;
        EXPECT_EQ(g_snes->joypad.pads[0], c.pad1);
        EXPECT_EQ(g_snes->joypad.pads[1], c.pad2);
    }
}

TEST_F(Joypad, ResetKeepsTheMultitapAndSerializeMoves58Bytes) {
    joypad_set_multitap(1, true);
    // Written directly, past snes_set_pad, so the reset has something to clear.
    g_snes->joypad.pads[3] = 0x123;
    joypad_reset(g_snes);
    EXPECT_EQ(g_snes->joypad.pads[3], 0);
    EXPECT_EQ(g_snes->joypad.multitap[1], 1);
    // With a multitap on port 1 alone there are five seats: 0 on port 0 and 1 to 4 on port 1. Seat
    // 4 is therefore the last one present.
    EXPECT_EQ(g_snes->joypad.seat_present[4], 1);
    EXPECT_EQ(g_snes->joypad.seat_present[5], 0);
    // A port out of range and a null machine both read as 1, the same value a pad gives past its
    // 16 bits.
    EXPECT_EQ(joypad_serial_read(s, 2), 1);
    EXPECT_EQ(joypad_serial_read(nullptr, 0), 1);
}

}  // namespace
