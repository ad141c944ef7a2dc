// CPU I/O registers: arithmetic, interrupt flags, HVBJOY polling, timers.
#include <gtest/gtest.h>

#include "tests/support/machine_fixture.h"
#include "runtime/machine/bus.h"
#include "runtime/machine/cpu_io.h"

namespace {

// Drives the CPU's I/O registers over the system bus and checks the bytes read back and the fields
// of Snes against plain arithmetic or fixed values. Tests set beam position and flags directly in
// the machine, then let a register access act on them. Several reads change state, such as
// clearing a flag or moving the beam, so the order and number of in() calls is part of what is
// tested.
class CpuIo : public ::testing::Test {
protected:
    TestMachine m;
    Snes* s = &m.snes;
    void io(uint16_t address, uint8_t v) { snes_write(s, address, v); }
    uint8_t in(uint16_t address) { return snes_read(s, address); }
    uint16_t in16(uint16_t address) { return (uint16_t)(in(address) | in(address + 1) << 8); }
};

TEST_F(CpuIo, MultiplyAndDivideMatchPlainArithmetic) {
    const uint32_t samples[] = {0, 1, 2, 3, 7, 15, 16, 100, 127, 128, 200, 254, 255};
    for (uint32_t a : samples)
        for (uint32_t b : samples) {
            io(0x4202, (uint8_t)a);
            io(0x4203, (uint8_t)b);
            EXPECT_EQ(in16(0x4216), a * b) << a << " * " << b;
        }
    const uint32_t dividends[] = {0, 1, 255, 256, 1000, 0x7FFF, 0x8000, 0xABCD, 0xFFFF};
    for (uint32_t n : dividends)
        for (uint32_t d : samples) {
            io(0x4204, n & 0xFF);
            io(0x4205, (uint8_t)(n >> 8));
            io(0x4206, (uint8_t)d);
            // Dividing by zero is defined here: 1000 / 0 gives quotient 0xFFFF and remainder 1000.
            // The remainder shares $4216 with the product, so it must be read before another
            // multiplication.
            uint32_t quotient = d ? n / d : 0xFFFF, remainder = d ? n % d : n;
            EXPECT_EQ(in16(0x4214), quotient) << n << " / " << d;
            EXPECT_EQ(in16(0x4216), remainder) << n << " % " << d;
        }
}

TEST_F(CpuIo, NmiFlagReadsOnceAndIrqEnablesClearTheIrqFlag) {
    s->nmi_flag = 1;
    EXPECT_EQ(in(0x4210), 0x82);
    EXPECT_EQ(in(0x4210), 0x02);
    // A second source for bit 7: in_nmi alone also makes the read report an NMI, and that read
    // clears it.
    s->in_nmi = 1;
    EXPECT_EQ(in(0x4210), 0x82);
    EXPECT_EQ(s->in_nmi, 0);

    s->irq_flag = 1;
    io(0x4200, 0x10);
    EXPECT_EQ(s->irq_flag, 1);
    EXPECT_EQ(s->hirq_enabled, 1);
    // With both timer interrupts disabled a pending flag is dropped, whereas 0x10 above left one
    // enabled and kept it.
    io(0x4200, 0x00);
    EXPECT_EQ(s->irq_flag, 0);
    s->irq_flag = 1;
    EXPECT_EQ(in(0x4211), 0x80);
    EXPECT_EQ(in(0x4211), 0x00);

    io(0x4200, 0xA1);
    EXPECT_EQ(s->nmi_enabled, 1);
    EXPECT_EQ(s->virq_enabled, 1);
    EXPECT_EQ(s->auto_joypad_enabled, 1);
    s->auto_joypad_busy = 100;
    io(0x4200, 0x00);
    EXPECT_EQ(s->auto_joypad_busy, 0);
}

TEST_F(CpuIo, TimerRegistersTakeNineBits) {
    io(0x4207, 0x34);
    io(0x4208, 0xFF);
    io(0x4209, 0x56);
    io(0x420A, 0x03);
    EXPECT_EQ(s->htime, 0x134);
    EXPECT_EQ(s->vtime, 0x156);
}

TEST_F(CpuIo, VtimeWrittenBelowTheBeamIsCounted) {
    s->virq_enabled = 1;
    s->vpos = 100;
    io(0x4209, 50);
    io(0x4209, 150);
    s->vpos = 230;  // in vertical blank: not counted
    io(0x4209, 10);
    EXPECT_EQ(s->vtime_behind_count, 1u);
    EXPECT_EQ(s->vtime_behind_value, 50);
    EXPECT_EQ(s->vtime_behind_line, 100);
}

TEST_F(CpuIo, HvbjoyPollsMoveTheBeamButNotTheClock) {
    s->clock = 5000;
    uint8_t value = 0;
    // Each poll moves the beam 64 cycles: 22 * 64 = 1408, which is one line of 1364 plus 44.
    for (int i = 0; i < 22; i++) value = in(0x4212);
    EXPECT_EQ(s->vpos, 1);
    EXPECT_EQ(s->hpos, 44);
    EXPECT_EQ(s->clock, 5000u);
    EXPECT_EQ(value, 0x00);

    s->hpos = 1000;
    EXPECT_EQ(in(0x4212), 0x40);  // past the HDMA point
}

TEST_F(CpuIo, HvbjoyPollsEnterVblankAndStartTheAutoRead) {
    s->vpos = 224;
    // 1360 + 64 passes the line end at 1364 by 60, and those 60 cycles are already taken off the
    // busy time checked below.
    s->hpos = 1360;
    s->auto_joypad_enabled = 1;
    s->pad1 = 0x001;
    EXPECT_EQ(in(0x4212), 0x81);  // the poll crossed into line 225 and started the read
    EXPECT_EQ(s->nmi_flag, 1);
    EXPECT_EQ(s->vblank, 1);
    EXPECT_EQ(s->auto_joypad_busy, kAutoJoypadBusyCycles - 60);
    EXPECT_EQ(s->pad_serial1, 16);

    s->vpos = 261;
    s->hpos = 1363;
    s->irq_seen = 1;
    in(0x4212);
    EXPECT_EQ(s->vpos, 0);
    EXPECT_EQ(s->nmi_flag, 0);
    EXPECT_EQ(s->irq_seen, 0);
}

TEST_F(CpuIo, WrioSelectBitsReadBackThroughRdio) {
    io(0x4201, 0xC0);
    EXPECT_EQ(in(0x4213), 0xC0);
    EXPECT_EQ(s->wrio_bit7, 1);
    io(0x4201, 0x40);
    EXPECT_EQ(in(0x4213), 0x40);
    EXPECT_EQ(s->wrio_bit7, 0);
}

}  // namespace
