/*
 * Checks which hardware unit an I/O register access is handed to, and in what order. The tests
 * call the byte and word forms of snes_io directly, or come in through bus_write8, bus_write16 and
 * bus_read16 as generated code does. A fake machine logs each call as text in g_fake_calls, and
 * the assertions compare that log. The log and the machine flags are globals shared by the tests,
 * so the fixture rebuilds the machine around each one.
 */
#include <gtest/gtest.h>

#include "runtime/exec/recomp_bus.h"
#include "runtime/exec/snes_io.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/bus.h"
#include "runtime/machine/cpu_io.h"
#include "runtime/machine/snes_frame.h"
#include "tests/exec/fake_machine.h"

namespace {

class SnesIo : public ::testing::Test {
protected:
    void SetUp() override { fake_machine_build(kCartLorom, 0x10000, 0); }
    void TearDown() override {
        fake_machine_free();
        // These flags are globals, so a test that sets one must not pass it on: g_frames_started
        // changes how APU port writes are routed.
        g_fastrom = 0;
        g_frames_started = false;
    }
    // The calls after the machine catch-up every write starts with.
    std::vector<std::string> routed() {
        std::vector<std::string> out;
        // rfind with position 0 is a prefix test, so "catch_up 1234" is dropped while
        // "apu_catchup" stays in the list.
        for (const std::string& c : g_fake_calls)
            if (c.rfind("catch_up", 0) != 0) out.push_back(c);
        return out;
    }
};

TEST_F(SnesIo, WritesReachTheirUnits) {
    struct Case {
        uint16_t address;
        uint8_t value;
        const char* call;
    } cases[] = {{0x2105, 0x01, "ppu_w 05=01"},      {0x2180, 0x12, "bbus_w 80=12"},
                 {0x2183, 0x01, "bbus_w 83=01"},     {0x4016, 0x01, "cpuio_w 4016=01"},
                 {0x4200, 0x81, "cpuio_w 4200=81"},  {0x420C, 0x03, "cpuio_w 420C=03"},
                 {0x4305, 0x10, "dma_w 4305=10"},    {0x2140, 0x55, "apu_direct 0=55"}};
    for (const Case& c : cases) {
        g_fake_calls.clear();
        snes_io_write(c.address, c.value);
        ASSERT_FALSE(g_fake_calls.empty());
        EXPECT_EQ(g_fake_calls.front().rfind("catch_up", 0), 0u) << "every I/O write catches the machine up";
        EXPECT_TRUE(fake_called(c.call)) << c.call;
    }
    // The value from the 0x420C case must outlast the DMA and APU writes that follow it.
    EXPECT_EQ(g_hdmaen_last, 0x03);
}

TEST_F(SnesIo, ReadsReachTheirUnits) {
    struct Case {
        uint16_t address;
        uint8_t open_bus;
        uint8_t expected;
        const char* call;
    } cases[] = {{0x4218, 0x00, 0x42, "cpuio_r 4218"}, {0x4016, 0x00, 0x42, "cpuio_r 4016"},
                 {0x2139, 0x00, 0x5A, "ppu_r 39"},     {0x2180, 0x00, 0x77, "bbus_r 80"},
                 {0x2181, 0x9C, 0x9C, nullptr},        {0x2001, 0x3E, 0x3E, nullptr},
                 {0x5000, 0x21, 0x21, nullptr}};
    // The rows without a call are addresses no unit answers: they give back the open-bus value
    // passed in and log nothing, not even a catch-up.
    for (const Case& c : cases) {
        g_fake_calls.clear();
        EXPECT_EQ(snes_io_read(c.address, c.open_bus), c.expected) << std::hex << c.address;
        if (c.call) EXPECT_TRUE(fake_called(c.call)) << c.call;
        else EXPECT_TRUE(g_fake_calls.empty()) << std::hex << c.address;
    }
}

TEST_F(SnesIo, BeamLatchReadCatchesUpFirst) {
    g_cpu_state.master_clock = 1234;
    snes_io_read(0x2137, 0);
    ASSERT_EQ(g_fake_calls.size(), 2u);
    EXPECT_EQ(g_fake_calls[0], "catch_up 1234");
    EXPECT_EQ(g_fake_calls[1], "ppu_r 37");
}

TEST_F(SnesIo, PadStrobeFromGeneratedCodeReachesTheCpuIo) {
    bus_write8(&g_cpu_state, 0x00, 0x4016, 0x01);
    bus_write8(&g_cpu_state, 0x80, 0x4016, 0x00);
    EXPECT_EQ(routed(), (std::vector<std::string>{"cpuio_w 4016=01", "cpuio_w 4016=00"}));
}

TEST_F(SnesIo, VramWordWriteGoesThroughThePictureRegisters) {
    snes_io_write16(0x2118, 0xABCD);
    EXPECT_EQ(routed(), (std::vector<std::string>{"ppu_w 18=CD", "ppu_w 19=AB"}));
}

TEST_F(SnesIo, ApuWordWriteSendsTheHighPortFirst) {
    snes_io_write16(0x2140, 0x1234);
    EXPECT_EQ(routed(), (std::vector<std::string>{"apu_touch", "apu_catchup", "apu_direct 1=12", "apu_touch",
                                                  "apu_catchup", "apu_direct 0=34"}));
    g_fake_calls.clear();
    // Once frames run, port writes are queued instead of sent directly, still high port first:
    // 0x5678 at 0x2142 gives port 3 0x56, then port 2 0x78.
    g_frames_started = true;
    bus_write16(&g_cpu_state, 0x00, 0x2142, 0x5678);
    EXPECT_EQ(routed(), (std::vector<std::string>{"apu_queue 3=56", "apu_queue 2=78"}));
}

TEST_F(SnesIo, ApuWordReadSyncsOnceForBothPorts) {
    g_frames_started = true;
    g_fake_apu_ports[0] = 0xAA;
    g_fake_apu_ports[1] = 0xBB;
    EXPECT_EQ(bus_read16(&g_cpu_state, 0x00, 0x2140), 0xBBAA);
    // The whole log is compared here, not routed(), so an extra sync or a machine catch-up would
    // fail too.
    EXPECT_EQ(g_fake_calls, (std::vector<std::string>{"apu_sync", "apu_port 0", "apu_port 1"}));
    // Open bus keeps the last byte read, which is the high one.
    EXPECT_EQ(g_cpu_state.open_bus, 0xBB);
}

TEST_F(SnesIo, OtherWordWritesGoLowByteFirst) {
    // On the hardware the write to 0x4203 starts the multiplication, so the operand at 0x4202 has
    // to arrive first.
    snes_io_write16(0x4202, 0x0403);
    EXPECT_EQ(routed(), (std::vector<std::string>{"cpuio_w 4202=03", "cpuio_w 4203=04"}));
}

}  // namespace
