// The S-CPU's side of the DSP-1 through the cartridge: DR in 8- and 16-bit
// modes, the SR view, and the timing trace of one command.
#include <gtest/gtest.h>

#include <string>

#include "tests/coproc/dsp1_cart.h"

using namespace dsp1_test;

namespace {

// Reads two words, answers their sum, forever. The first word sets SR
// (DRC chooses 8- or 16-bit transfers).
std::vector<uint32_t> echo_and_add(uint16_t sr) {
    // With pselect left at kPIdb the operand is whatever source puts on the internal bus, here DR.
    // One instruction therefore fetches the second word and adds it to A.
    Alu add;
    add.function = 5, add.source = kSrcDr;
    // Jump targets are word addresses counted from 0 in this list, so inserting a word means
    // renumbering them. The jumps at 2, 5 and 8 target themselves and spin while RQM is set, until
    // the S-CPU has finished its transfer. The last jump returns to 1, not 0, since SR needs
    // loading only once.
    return {
        ld(sr, kDstSr),
        move(kSrcDrRequest, kDstNone),  // 1: ask for the first word
        jp(kJumpRqmSet, 2),
        move(kSrcDr, kDstA),
        move(kSrcDrRequest, kDstNone),  // 4: ask for the second
        jp(kJumpRqmSet, 5),
        op(add),
        move(kSrcA, kDstDr),  // 7: the sum, RQM raised
        jp(kJumpRqmSet, 8),
        jp(kJumpAlways, 1),
    };
}

TEST(Dsp1Port, EchoAndAddIn16BitMode) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed image" : "standard image");
        Dsp1Cart c(echo_and_add(0x0000), reversed);
        ASSERT_NE(c.dsp(), nullptr);
        struct Case {
            uint16_t x, y, sum;
        };
        // Sums keep 16 bits: 0xFFFF + 0x0002 is 0x10001 and reads back as 0x0001. Running three
        // cases on one cartridge also shows that the program loops.
        const Case cases[] = {{0x1234, 0x4321, 0x5555}, {0xFFFF, 0x0002, 0x0001}, {0x8000, 0x8000, 0x0000}};
        for (const Case& k : cases) {
            c.put_word(k.x);
            c.put_word(k.y);
            EXPECT_EQ(c.get_word(), k.sum) << std::hex << k.x << " + " << k.y;
        }
    }
}

TEST(Dsp1Port, EchoAndAddIn8BitMode) {
    // 0x0400 sets DRC, so a single byte completes each transfer and one put or get replaces a
    // whole word.
    Dsp1Cart c(echo_and_add(0x0400));
    struct Case {
        uint8_t x, y, sum;
    };
    const Case cases[] = {{0x34, 0x21, 0x55}, {0x80, 0x7F, 0xFF}, {0x01, 0x02, 0x03}};
    for (const Case& k : cases) {
        c.put(k.x);
        c.put(k.y);
        EXPECT_EQ(c.get(), k.sum);
    }
}

TEST(Dsp1Port, StatusShowsDrsOnlyBetweenTheBytesOf16BitTransfers) {
    // status() gives the upper byte of SR: 0x80 is RQM, 0x10 is DRS and 0x04 is DRC. In the full
    // register they are 0x8000, 0x1000 and 0x0400.
    Dsp1Cart wide(echo_and_add(0x0000));
    wide.put_word(0x0101);
    // The second word goes over as 02 then 00, low byte first, making 0x0002. The sum 0x0101 +
    // 0x0002 = 0x0103 is then read as 03 and 01.
    wide.put(0x02);
    EXPECT_EQ(wide.status() & 0x10, 0x10) << "DRS after the first byte of a 16-bit write";
    wide.put(0x00);
    EXPECT_EQ(wide.status() & 0x10, 0) << "DRS cleared by the second byte";
    wide.wait_request();
    EXPECT_EQ(wide.get(), 0x03);
    EXPECT_EQ(wide.status() & 0x90, 0x90) << "RQM still set and DRS shown in the middle of a read";
    EXPECT_EQ(wide.get(), 0x01);
    // Taken from the record directly after the read. Once the program runs on to its next request,
    // RQM rises again.
    EXPECT_EQ(dsp1_status_register(wide.dsp()) & 0x9000, 0) << "both cleared after the second byte";

    Dsp1Cart narrow(echo_and_add(0x0400));
    // These two bytes are the operands of one addition, which is why the read below gives 0x10 +
    // 0x20 = 0x30.
    for (uint8_t v : {0x10, 0x20}) {
        narrow.put(v);
        EXPECT_EQ(narrow.status() & 0x10, 0) << "8-bit writes never show DRS";
    }
    EXPECT_EQ(narrow.get(), 0x30);
    EXPECT_EQ(narrow.status() & 0x14, 0x04) << "DRC shown, DRS not";
}

TEST(Dsp1Port, StatusRegisterWritesChangeNothing) {
    Dsp1Cart c(echo_and_add(0x0000));
    // Parks the program at its first request, so the copy taken next describes a chip that is only
    // waiting.
    c.wait_request();
    Dsp1 before = *c.dsp();
    // One write of all ones and one of all zeros, at the two ends of $7000-$7FFF, would show both
    // a bit wrongly set and a bit wrongly cleared.
    cart_write(c.cart, 0x00, 0x7000, 0xFF);
    cart_write(c.cart, 0x80, 0x7FFF, 0x00);
    EXPECT_EQ(dsp1_status_register(c.dsp()), dsp1_status_register(&before));
    EXPECT_EQ(c.dsp()->dr, before.dr);
}

TEST(Dsp1Port, RegisterWindowInEveryMappedBank) {
    Dsp1Cart c(echo_and_add(0x0000));
    c.wait_request();
    // The first and last banks of $00-$1F and $80-$9F. RQM stays set through all four reads, so
    // reading the status does not use up the request.
    for (uint8_t bank : {0x00, 0x1F, 0x80, 0x9F})
        EXPECT_EQ(cart_read(c.cart, bank, 0x7000) & 0x80, 0x80) << "bank " << std::hex << (int)bank;
}

// Command $00 in the shape the firmware gives it: the command byte in
// 8-bit mode, two 16-bit inputs, the product out.
std::vector<uint32_t> multiply_command() {
    // ORs M into A. The program loads A with 0 just before, so A ends up equal to M, the upper
    // part of K times L.
    Alu or_m;
    or_m.pselect = kPM, or_m.function = 1;
    // SR switches to 8-bit transfers for the command byte and to 16-bit ones for the inputs and
    // the product. The final jump goes to 0 so that the next command is again taken as one byte.
    return {
        ld(0x0400, kDstSr),
        move(kSrcDrRequest, kDstNone),  // 1: ready for a command
        jp(kJumpRqmSet, 2),
        ld(0x0000, kDstSr),
        move(kSrcDrRequest, kDstNone),  // 4: first input
        jp(kJumpRqmSet, 5),
        move(kSrcDr, kDstK),
        move(kSrcDrRequest, kDstNone),  // 7: second input
        jp(kJumpRqmSet, 8),
        move(kSrcDr, kDstL),
        ld(0x0000, kDstA),
        op(or_m),
        move(kSrcA, kDstDr),  // 12: the product
        jp(kJumpRqmSet, 13),
        jp(kJumpAlways, 0),
    };
}

TEST(Dsp1Port, TimingTraceOfCommand00) {
    g_runtime_options.dsp1_timing_trace = true;
    Dsp1Cart c(multiply_command());
    // Lets the program reach its command request before capture starts, so the start-up
    // instructions stay out of the trace.
    c.wait_request();
    testing::internal::CaptureStderr();
    c.put(0x00);
    c.put_word(0x4000);
    c.put_word(0x2000);
    uint16_t product = c.get_word();
    // Stage 4 ends only when the program is back at its command request, so the capture has to
    // stay open until then.
    c.wait_request();
    std::string trace = testing::internal::GetCapturedStderr();
    g_runtime_options.dsp1_timing_trace = false;
    EXPECT_EQ(product, 0x1000);
    // The cycles are the instructions from one transfer to the next RQM. Stage 1 runs words 2 to
    // 4, which is 3; stage 2 runs 5 to 7, also 3; stage 3 runs 8 to 12, which is 5; stage 4 runs
    // 13, 14, 0 and 1, which is 4.
    EXPECT_EQ(trace,
              "[dsp1-timing] command=00 stage=1 dsp_cycles=3\n"
              "[dsp1-timing] command=00 stage=2 dsp_cycles=3\n"
              "[dsp1-timing] command=00 stage=3 dsp_cycles=5\n"
              "[dsp1-compute] command=00 input=4000,2000 dsp_cycles=5\n"
              "[dsp1-timing] command=00 stage=4 dsp_cycles=4\n");
}

// Depends on dsp1_timing_trace being off, which is why the test above clears it again.
TEST(Dsp1Port, NoTraceWhenSwitchedOff) {
    Dsp1Cart c(multiply_command());
    testing::internal::CaptureStderr();
    c.put(0x00);
    c.put_word(0x4000);
    c.put_word(0x2000);
    EXPECT_EQ(c.get_word(), 0x1000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The player's own firmware, only when TESSERA_DSP1_ROM names it: command
// $00 multiplies two signed 1.15 numbers.
TEST(Dsp1RealFirmware, MultiplyCommand00) {
    const char* path = getenv("TESSERA_DSP1_ROM");
    if (!path || !*path) GTEST_SKIP() << "TESSERA_DSP1_ROM is not set; no DSP-1 firmware to run";
    TestMachine machine;
    g_runtime_options.dsp1_rom = path;
    machine.load_cart(kCartDsp1, 0x8000, 0);
    // Cleared before the assertion below, which may leave the test early and would otherwise keep
    // the path set for later tests.
    g_runtime_options.dsp1_rom.clear();
    Cart* cart = machine.snes.cart;
    ASSERT_TRUE(cart->dsp1 && cart->dsp1->firmware_present) << path << " was not accepted";
    dsp1_rebase_clock(cart->dsp1, machine.snes.clock);
    // Nothing else in this test advances the machine's clock, so each poll moves it by 32 first.
    // FAIL returns from this lambda only: put and get still touch the port after a timeout.
    auto wait = [&] {
        for (int i = 0; i < 100000; i++) {
            machine.snes.clock += 32;
            if (cart_read(cart, 0x00, 0x7000) & 0x80) return;
        }
        FAIL() << "the firmware never raised RQM";
    };
    auto put = [&](uint8_t v) {
        wait();
        cart_write(cart, 0x00, 0x6000, v);
    };
    auto get = [&] {
        wait();
        return cart_read(cart, 0x00, 0x6000);
    };
    const int16_t cases[][2] = {{0x4000, 0x2000}, {0x1234, 0x5678}, {-0x4000, 0x4000}, {0x7FFF, -0x8000}};
    for (const auto& c : cases) {
        put(0x00);
        for (int16_t v : c) {
            put((uint8_t)v);
            put((uint8_t)((uint16_t)v >> 8));
        }
        // The low byte is read in a statement of its own because C++ does not fix which operand of
        // | is evaluated first.
        uint8_t lo = get();
        uint16_t product = (uint16_t)(lo | get() << 8);
        // 0x4000 * 0x2000 = 0x08000000, and shifted right by 15 that is 0x1000. For -0x4000 *
        // 0x4000 the result is -0x2000, compared as 0xE000.
        EXPECT_EQ(product, (uint16_t)(((int32_t)c[0] * c[1]) >> 15)) << c[0] << " * " << c[1];
    }
}

}  // namespace
