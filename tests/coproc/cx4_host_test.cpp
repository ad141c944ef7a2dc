// The S-CPU's side of the CX4: status and control registers, the RAM
// window, the vectors it supplies while it owns the bus, its IRQ line, and
// the 20 MHz clock against the master clock.
#include <gtest/gtest.h>

#include "runtime/exec/frame_driver.h"
#include "runtime/machine/cart.h"
#include "tests/coproc/cx4_chip.h"
#include "tests/support/machine_fixture.h"

namespace {

// The status is put together from the chip's state: $40 while it is busy, $80 on top while it uses
// the bus, $02 for the raised IRQ and $01 for suspended. A cache load or bus access shows as busy
// even though the chip is still halted.
TEST(Cx4Registers, StatusReads) {
    struct Case {
        const char* what;
        void (*set)(Cx4*);
        uint8_t status;
    } cases[] = {
        {"halted after reset", [](Cx4*) {}, 0x00},
        {"running", [](Cx4* x) { x->halted = 0; }, 0x40},
        {"halted with the IRQ raised", [](Cx4* x) { x->irq_flag = x->irq_line = 1; }, 0x02},
        {"a cache load requested", [](Cx4* x) { x->cache_request = 1; }, 0xC0},
        {"a bus access pending", [](Cx4* x) { x->bus_pending = 1; }, 0xC0},
        {"suspended", [](Cx4* x) { x->suspend = 1; }, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chip chip;
        c.set(chip.cx4);
        // Four addresses give the same status, and reading one does not change what the next
        // returns. Their neighbours $7F58 and $7F5A stay 0.
        for (uint16_t a : {0x7F53, 0x7F5E, 0x7F5F, 0x7F59}) EXPECT_EQ(chip.reg(a), c.status) << std::hex << a;
        EXPECT_EQ(chip.reg(0x7F58), 0);
        EXPECT_EQ(chip.reg(0x7F5A), 0);
    }
}

TEST(Cx4Registers, StartPcWhileRunningChangesOnlyTheStartPc) {
    Chip chip;
    Cx4* x = chip.cx4;
    chip.reg(0x7F4D, 0x12);
    chip.reg(0x7F4F, 0x34);  // halted: starts at $12:34
    EXPECT_FALSE(x->halted);
    EXPECT_EQ(x->pb, 0x12);
    EXPECT_EQ(x->pc, 0x34);
    // On a running chip these writes are only stored. They read back with their new values, but PB
    // and PC go on from the first start.
    chip.reg(0x7F4D, 0x56);
    chip.reg(0x7F4F, 0x78);
    EXPECT_EQ(x->pb, 0x12);
    EXPECT_EQ(x->pc, 0x34);
    EXPECT_EQ(chip.reg(0x7F4F), 0x78);
    EXPECT_EQ(chip.reg(0x7F4D), 0x56);
}

TEST(Cx4Registers, DmaAndCacheRequestsStartOnlyWhileHalted) {
    Chip chip;
    Cx4* x = chip.cx4;
    x->halted = 0;
    // While the chip runs, neither write starts its work.
    chip.reg(0x7F47, 0);
    chip.reg(0x7F48, 1);
    EXPECT_FALSE(x->dma_active);
    EXPECT_FALSE(x->cache_request);
    EXPECT_EQ(x->cache_page, 1);
    x->halted = 1;
    // The same registers written on a halted chip raise both requests. No time passes in this
    // test, so they are still pending when checked.
    chip.reg(0x7F47, 0);
    chip.reg(0x7F48, 0);
    EXPECT_TRUE(x->dma_active);
    EXPECT_TRUE(x->cache_request);
}

TEST(Cx4Registers, ReadBackAndRegisterFile) {
    Chip chip;
    // Some registers keep only part of what is written: $7F4C two bits, $7F4E seven, $7F50 three
    // in each half and $7F51 one. $7F3F and $7FB0 store nothing and read 0. None of the addresses
    // in the table starts the chip or a transfer, so one chip can serve all rows.
    struct Case {
        uint16_t address;
        uint8_t write, read;
    } cases[] = {
        {0x7F40, 0x11, 0x11}, {0x7F42, 0x33, 0x33}, {0x7F44, 0x44, 0x44}, {0x7F46, 0x66, 0x66},
        {0x7F49, 0x12, 0x12}, {0x7F4B, 0xFF, 0xFF}, {0x7F4C, 0xFF, 0x03}, {0x7F4E, 0xFF, 0x7F},
        {0x7F50, 0xFF, 0x77}, {0x7F51, 0x03, 0x01}, {0x7F52, 0x00, 0x00}, {0x7F61, 0xAB, 0xAB},
        {0x7F7F, 0xCD, 0xCD}, {0x7F3F, 0x55, 0x00}, {0x7FB0, 0x55, 0x00},
    };
    for (const Case& c : cases) {
        chip.reg(c.address, c.write);
        EXPECT_EQ(chip.reg(c.address), c.read) << std::hex << c.address;
    }
    // R1 is bytes 3-5 of the file, which $7FC0 mirrors.
    chip.reg(0x7F83, 0x01);
    // Register n starts at $7F80 + 3n with its low byte first, so the three bytes written here
    // build R1 as $030201.
    chip.reg(0x7F84, 0x02);
    chip.reg(0x7FC5, 0x03);
    EXPECT_EQ(chip.cx4->r[1], 0x030201u);
    EXPECT_EQ(chip.reg(0x7FC3), 0x01);
    EXPECT_EQ(chip.reg(0x7F85), 0x03);
    // The $6C00 register window is the same register file.
    EXPECT_EQ(chip.reg(0x6F84), 0x02);
}

TEST(Cx4Registers, RamWindows) {
    Chip chip;
    // The RAM is 3 KB, $C00 bytes, so each window ends at $xBFF. The addresses after it belong to
    // registers and have no direct pointer.
    struct Case {
        uint16_t address;
        int offset;  // -1: no direct RAM
    } cases[] = {{0x6000, 0}, {0x6BFF, 0xBFF}, {0x7000, 0}, {0x7BFF, 0xBFF}, {0x6C00, -1},
                 {0x7C00, -1}, {0x5FFF, -1}, {0x8000, -1}};
    for (const Case& c : cases) {
        uint8_t* p = cx4_ram_pointer(chip.cx4, c.address);
        if (c.offset < 0) {
            EXPECT_EQ(p, nullptr) << std::hex << c.address;
        } else {
            EXPECT_EQ(p, chip.cx4->ram + c.offset) << std::hex << c.address;
        }
    }
    chip.reg(0x7123, 0x9A);
    EXPECT_EQ(chip.reg(0x6123), 0x9A) << "both windows reach the same RAM";
    // A null chip is accepted: there is no RAM to point at, and reads give 0.
    EXPECT_EQ(cx4_ram_pointer(nullptr, 0x6000), nullptr);
    EXPECT_EQ(cx4_cpu_read(nullptr, 0x6000), 0);
}

TEST(Cx4Irq, StopRaisesTheLineAndAcknowledgesReleaseIt) {
    struct Case {
        const char* what;
        uint16_t address;
        uint8_t value;
        bool line_after;
    } cases[] = {
        {"$7F5E acknowledges and drops the line", 0x7F5E, 0x00, false},
        {"$7F51 bit 0 masks and drops the line", 0x7F51, 0x01, false},
        {"$7F51 without bit 0 leaves it", 0x7F51, 0x00, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine m;
        m.load_cart(kCartCx4, 0x10000, 0);
        Cart* cart = m.snes.cart;
        Cx4* x = cart->cx4;
        ASSERT_NE(x, nullptr);
        // Page 0 at ROM offset 0 begins with a stop.
        cart->rom[0] = (uint8_t)kStop;
        cart->rom[1] = (uint8_t)(kStop >> 8);
        // This sets the middle byte of the program base to $80, which makes it $00:8000, the start
        // of the ROM. The next write starts the chip at page 0, word 0.
        cart_write(cart, 0x00, 0x7F4A, 0x80);
        cart_write(cart, 0x00, 0x7F4F, 0x00);
        // 100,000 master cycles leave ample time for the page load of 1,024 chip cycles and the
        // stop, whose IRQ reaches the CPU through the sync.
        m.snes.clock = 100000;
        cart_sync(cart, m.snes.clock);
        ASSERT_TRUE(x->halted);
        ASSERT_TRUE(interp_irq_asserted());
        EXPECT_EQ(cart_read(cart, 0x00, 0x7F5E), 0x02);
        // Each case uses a new machine, since a line once dropped would hide what the next write
        // does.
        cart_write(cart, 0x00, c.address, c.value);
        EXPECT_EQ(interp_irq_asserted(), c.line_after);
        EXPECT_EQ(cx4_irq_pending(x), c.line_after);
        EXPECT_EQ((cart_read(cart, 0x00, 0x7F5E) & 0x02) != 0, c.line_after) << "the line follows the flag";
    }
}

TEST(Cx4Vectors, TheChipAnswersTheVectorsWhileItOwnsTheBus) {
    TestMachine m;
    m.load_cart(kCartCx4, 0x10000, 0);
    Cart* cart = m.snes.cart;
    // $7F6A stands for the vector byte at $FFEA: each lies $0A into its block, at $7F60 and $FFE0.
    cart_write(cart, 0x00, 0x7F6A, 0x5A);
    // LoROM puts $00:8000 at ROM offset 0, so $FFEA is offset $7FEA.
    const uint8_t rom_byte = cart->rom[0x7FEA];
    EXPECT_EQ(cart_read(cart, 0x00, 0xFFEA), rom_byte) << "halted: the ROM's vector";
    cart_write(cart, 0x00, 0x7F47, 0x00);  // a transfer, not yet run
    ASSERT_TRUE(cx4_vectors_active(cart->cx4));
    // The replacement holds in banks $00 and $80 only for the vector addresses. Banks $40 and $01,
    // and $FFBF below the vectors, still read the ROM; bank $01 starts at offset $8000, which
    // makes its $FFEA offset $FFEA.
    struct Case {
        uint8_t bank;
        uint16_t address;
        uint8_t value;
    } cases[] = {{0x00, 0xFFEA, 0x5A}, {0x80, 0xFFEA, 0x5A}, {0x40, 0xFFEA, cart->rom[0x7FEA]},
                 {0x01, 0xFFEA, cart->rom[0xFFEA]}, {0x00, 0xFFBF, cart->rom[0x7FBF]}};
    for (const Case& c : cases)
        EXPECT_EQ(cart_read(cart, c.bank, c.address), c.value) << std::hex << int(c.bank) << ":" << c.address;
}

// A loop of an add (1 cycle) and a jump (1 + 2): A counts the adds, the
// page load before the first costs 256 words at ROM wait 3 + 1.
uint64_t cycles_spent(const Cx4* x) {
    // One round of the loop costs 1 + 3 = 4 cycles and adds 1 to A.
    uint64_t spent = 256 * 4 + (uint64_t)x->a * 4;
    // At PC 1 the add is done but its jump is not, so 3 cycles come off: A = 5 gives 1,024 + 20 -
    // 3 = 1,041.
    return x->pc == 1 ? spent - 3 : spent;
}

// The code must be in ROM before the start. In the one second that the longest test runs, A stays
// below 5,000,000 and so cannot wrap at 24 bits.
void load_counter(Chip& chip) {
    chip.put(0, 0, op(33, 1));
    chip.put(0, 1, op(2, 0));
    chip.start(0, 0);
}

TEST(Cx4Clock, OneSecondOfMasterCyclesGrantsTwentyMillionWhateverTheSlicing) {
    for (uint64_t slice : {1ull, 7ull, 1000ull, 357368ull}) {
        SCOPED_TRACE(slice);
        Chip chip;
        load_counter(chip);
        uint64_t total = 21477272;
        // The last slice is shortened so that the sum meets the total exactly, whatever the slice
        // length.
        for (uint64_t done = 0; done < total; done += slice) chip.run(done + slice <= total ? slice : total - done);
        EXPECT_EQ(chip.now, total);
        // owed is what has been granted but not yet spent, so adding it to the cycles spent gives
        // the whole grant.
        EXPECT_EQ((int64_t)cycles_spent(chip.cx4) + chip.cx4->owed, 20000000);
        // A full second divides evenly. Within it the fraction has to be carried from call to
        // call: a slice of one master cycle is worth less than one chip cycle and would otherwise
        // round to nothing each time.
        EXPECT_EQ(chip.cx4->remainder, 0u);
    }
}

TEST(Cx4Clock, AnIdleChipBanksNothing) {
    Chip chip;
    // The chip is halted for this whole second, so the time must pass without building up credit.
    chip.run(21477272);
    EXPECT_EQ(chip.cx4->owed, 0);
    load_counter(chip);
    chip.run(1000);
    // 1,000 x 20,000,000 / 21,477,272 is 931.2, rounded down to 931. The page load alone costs
    // 1,024, so owed ends below zero and later grants pay it off.
    EXPECT_EQ((int64_t)cycles_spent(chip.cx4) + chip.cx4->owed, 931) << "1,000 master cycles, not a second more";
}

TEST(Cx4Clock, RebaseCountsFromTheGivenTime) {
    Chip chip;
    load_counter(chip);
    chip.run(2000000);
    int64_t owed = chip.cx4->owed;
    uint32_t remainder = chip.cx4->remainder;
    uint32_t a = chip.cx4->a;
    // A restore puts the master clock back: nothing runs for the gap, and
    // the next catch-up counts from the restored time.
    cx4_rebase_clock(chip.cx4, 500000);
    // Moving the clock keeps the cycles still owed and the carried fraction.
    EXPECT_EQ(chip.cx4->owed, owed);
    EXPECT_EQ(chip.cx4->remainder, remainder);
    // A tenth of a second is about 2,000,000 chip cycles, or 500,000 rounds of the loop; the
    // bounds below leave 100,000 on either side.
    cx4_catch_up(chip.cx4, 500000 + 21477272 / 10);
    EXPECT_GT(chip.cx4->a, a + 400000) << "a tenth of a second ran";
    EXPECT_LT(chip.cx4->a, a + 600000);
}

TEST(Cx4Clock, NestedCatchUpReturnsAtOnce) {
    Chip chip;
    load_counter(chip);
    // This puts the chip in the state it has inside a catch-up, as if a bus access made by the
    // chip had called back into it.
    chip.cx4->running = true;
    chip.run(100000);
    EXPECT_EQ(chip.cx4->a, 0u);
    // The stamp does not move either, so the skipped time is not marked as spent.
    EXPECT_EQ(chip.cx4->stamp, 0u);
}

}  // namespace
