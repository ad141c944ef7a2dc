// The S-DD1 through the machine: a compressed stream in a synthetic type-8
// ROM feeds DMA into work RAM and S-CPU reads; the bank registers and the
// LoROM area; the register file and the shadow of the DMA registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "runtime/common/runtime_options.h"
#include "runtime/coproc/sdd1.h"
#include "runtime/coproc/sdd1_record.h"
#include "runtime/machine/bus.h"
#include "tests/coproc/sdd1_encoder.h"
#include "tests/support/machine_fixture.h"

using namespace sdd1_test;

namespace {

// Runs the S-DD1 inside a test machine, with streams made by sdd1_encode. A stream test compresses
// bytes from tiles, plants them in a ROM image with rom_with, builds an Sdd1Machine on it and
// compares what comes back with the original bytes. The bus tests write the DMA registers first,
// then $4800 and $4801, and only then start DMA through $420B or read the source address. The
// mapper, register and shadow tests mostly call the chip's functions directly on the cart's
// record.
constexpr uint32_t kRomSize = 0x400000;  // four 1 MB blocks

// The member order matters: cart is initialised from m, so m has to be declared first.
struct Sdd1Machine {
    TestMachine m;
    Cart* cart = m.snes.cart;
    explicit Sdd1Machine(const std::vector<uint8_t>& rom) {
        // Callers pass temporaries such as the result of rom_with, which die once construction is
        // done, so no later step may lean on the rom vector itself.
        cart_load(cart, kCartSdd1, rom.data(), (uint32_t)rom.size(), 0);
        cart_reset(cart);
        // An empty hook takes the cycle charges, so the tests look at bytes moved and not at time.
        m.snes.cycle_charge = [](Snes*, uint64_t) {};
    }
    void write(uint32_t address, uint8_t value) { snes_write(&m.snes, address, value); }
    uint8_t read(uint32_t address) { return snes_read(&m.snes, address); }
    // Channel 0 from the source to WMDATA, work RAM from $7E:2000.
    void set_dma(uint32_t source, uint16_t count) {
        // The three bytes form the work RAM address low byte first, $002000, which is why the
        // tests look at wram from index 0x2000.
        write(0x2181, 0x00), write(0x2182, 0x20), write(0x2183, 0x00);
        // Mode 0 moves one byte per unit from the A bus to a single B-bus register, with the
        // source address counting up.
        write(0x4300, 0x00);
        write(0x4301, 0x80);
        // Source $D12345 goes out as $45, $23, $D1. The chip keeps its own copy of these writes,
        // so the CPU read test depends on them even though it never starts a DMA.
        write(0x4302, (uint8_t)source), write(0x4303, (uint8_t)(source >> 8)), write(0x4304, (uint8_t)(source >> 16));
        write(0x4305, (uint8_t)count), write(0x4306, (uint8_t)(count >> 8));
    }
};

// The ROM with the stream at its offset; the rest a pattern.
std::vector<uint8_t> rom_with(const std::vector<uint8_t>& stream, uint32_t offset) {
    std::vector<uint8_t> rom(kRomSize);
    // The factor 13 is odd, so the pattern passes through all 256 byte values before it repeats
    // (5, 18, 31 and so on). Bytes fetched from a wrong offset then rarely look like the stream.
    for (uint32_t i = 0; i < kRomSize; i++) rom[i] = (uint8_t)(i * 13 + 5);
    // The stream has to fit between offset and the end of the ROM, since the copy does not check
    // for room.
    std::copy(stream.begin(), stream.end(), rom.begin() + offset);
    return rom;
}

// Test data of the given length, half regular and half noise, so the encoder meets both long runs
// and broken ones. The fixed seed makes each call with the same length return the same bytes.
std::vector<uint8_t> tiles(size_t length) {
    std::mt19937 rng(42);
    std::vector<uint8_t> data(length);
    // In each group of 32 bytes the first 16 are a shifting pattern ($81, $40, $20 down to $01,
    // twice) and the other 16 are random in bits 0 and 4 only.
    for (size_t i = 0; i < length; i++) data[i] = i % 32 < 16 ? (uint8_t)(0x81 >> (i % 8)) : (uint8_t)(rng() & 0x11);
    return data;
}

TEST(Sdd1Machine, DmaFillsWorkRamWithTheOriginalBytes) {
    std::vector<uint8_t> data = tiles(2048);
    Encoded e = sdd1_encode(data, 0x10);
    // Block 1 placed at $D0 by $4805 = 1 after reset; the stream at $D1:2345.
    Sdd1Machine s(rom_with(e.bytes, 0x112345));
    // $D12345 lies 0x012345 into the window at $D00000, and block 1 adds 0x100000, which gives the
    // ROM offset 0x112345 used above.
    s.set_dma(0xD12345, (uint16_t)data.size());
    s.write(0x4800, 0x01);
    s.write(0x4801, 0x01);
    // Bit 0 starts channel 0, so both enable registers must hold their values before this write.
    s.write(0x420B, 0x01);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), s.m.wram.begin() + 0x2000));
    EXPECT_EQ(sdd1_read_register(s.cart->sdd1, 1), 0) << "the last byte clears the channel's $4801 bit";

    // A second $420B without a new $4801 write moves plain ROM bytes.
    std::fill(s.m.wram.begin(), s.m.wram.end(), 0);
    // The first transfer has moved the work RAM address, the source and the count along, so all of
    // them are set again.
    s.set_dma(0xD12345, 16);
    s.write(0x420B, 0x01);
    for (int i = 0; i < 16; i++) EXPECT_EQ(s.m.wram[0x2000 + i], e.bytes[i]) << "byte " << i;
    EXPECT_FALSE(sdd1_channel_active(s.cart->sdd1, 0));
}

TEST(Sdd1Machine, ChannelsNeedBothEnableRegisters) {
    struct Case {
        uint8_t r4800, r4801;
        bool decompressed;
    };
    // Channel 0 needs bit 0 in both registers. In the last row $FE and $FF share seven bits but
    // not bit 0, so the transfer stays plain.
    const Case cases[] = {{0x01, 0x01, true}, {0x01, 0x00, false}, {0x00, 0x01, false}, {0xFE, 0xFF, false}};
    std::vector<uint8_t> data = tiles(64);
    Encoded e = sdd1_encode(data, 0xC0);
    for (const Case& c : cases) {
        // A new machine for each case keeps work RAM and enable bits of one case out of the next.
        Sdd1Machine s(rom_with(e.bytes, 0x000100));
        s.set_dma(0xC00100, 64);
        s.write(0x4800, c.r4800);
        s.write(0x4801, c.r4801);
        s.write(0x420B, 0x01);
        bool same = std::equal(data.begin(), data.end(), s.m.wram.begin() + 0x2000);
        EXPECT_EQ(same, c.decompressed) << std::hex << (int)c.r4800 << "/" << (int)c.r4801;
    }
}

TEST(Sdd1Machine, CpuReadsOfTheShadowAddressStreamTheBytes) {
    std::vector<uint8_t> data = tiles(40);
    Encoded e = sdd1_encode(data, 0x80);
    Sdd1Machine s(rom_with(e.bytes, 0x308000));
    // No $420B write follows: the call serves to give the chip channel 0's source address and byte
    // count.
    s.set_dma(0xF08000, (uint16_t)data.size());
    s.write(0x4800, 0x01);
    s.write(0x4801, 0x01);
    std::vector<uint8_t> got;
    // The address stays the same for all 40 reads, and each read takes the next decompressed byte.
    for (size_t i = 0; i < data.size(); i++) got.push_back(s.read(0xF08000));
    EXPECT_EQ(got, data);
    EXPECT_EQ(sdd1_read_register(s.cart->sdd1, 1), 0) << "the last byte ends the stream";
    EXPECT_EQ(s.read(0xF08000), e.bytes[0]) << "then the address reads ROM again";
    EXPECT_EQ(s.read(0xF08001), e.bytes[1]);

    // $4801 with a bit $4800 lacks flags no stream.
    Sdd1Machine t(rom_with(e.bytes, 0x308000));
    t.set_dma(0xF08000, (uint16_t)data.size());
    t.write(0x4800, 0x02);
    t.write(0x4801, 0x01);
    EXPECT_EQ(t.read(0xF08000), e.bytes[0]);
    EXPECT_FALSE(t.cart->sdd1->streams[0].flagged);
}

TEST(Sdd1Machine, BankRegistersAndTheMapper) {
    std::vector<uint8_t> rom(kRomSize);
    Sdd1Machine s(rom);
    Sdd1* sdd1 = s.cart->sdd1;
    struct Case {
        uint32_t address;
        int32_t offset;
    };
    // Each window spans 16 banks, or 1 MB, and $4804 to $4807 start as 0 to 3. So $F12345 is
    // 0x012345 into the fourth window, and block 3 makes it 0x312345.
    const Case after_reset[] = {
        {0xC00000, 0x000000}, {0xD00000, 0x100000}, {0xE00000, 0x200000}, {0xF00000, 0x300000},
        {0xCFFFFF, 0x0FFFFF}, {0xF12345, 0x312345},
    };
    for (const Case& c : after_reset) EXPECT_EQ(sdd1_mmc_offset(sdd1, c.address), c.offset) << std::hex << c.address;
    for (int i = 0; i < 4; i++) EXPECT_EQ(sdd1_read_register(sdd1, 4 + i), i);

    s.write(0x4804, 0xFF);
    // Bits 4 to 6 are not kept: $FF & $8F is $8F. The low four bits choose the block, here 15.
    EXPECT_EQ(sdd1_read_register(sdd1, 4), 0x8F);
    EXPECT_EQ(s.read(0x004804), 0x8F);
    EXPECT_EQ(sdd1_mmc_offset(sdd1, 0xC00000), -1) << "block 15 lies beyond a 4 MB ROM";
    EXPECT_EQ(sdd1_rom_byte(sdd1, 0xC00000), 0);

    // Block 15 covers 0xF00000 to 0xFFFFFF, so it takes a full 16 MB image to reach it. The single
    // nonzero byte shows that the read lands on the right offset.
    std::vector<uint8_t> big(16u << 20);
    big[0xF00010] = 0x5A;
    Sdd1Machine b(big);
    b.write(0x4804, 0xFF);
    EXPECT_EQ(sdd1_mmc_offset(b.cart->sdd1, 0xC00010), 0xF00010);
    EXPECT_EQ(b.read(0xC00010), 0x5A);

    // The other registers.
    struct Reg {
        int index;
        uint8_t written, read;
    };
    // Registers 0 and 1 keep all bits, 2 and 3 read as 0, and the bank registers drop bits 4 to 6,
    // so $32 comes back as $02.
    const Reg regs[] = {{0, 0x5A, 0x5A}, {1, 0xA5, 0xA5}, {2, 0x77, 0x00}, {3, 0x77, 0x00}, {5, 0x32, 0x02},
                        {6, 0x80, 0x80}, {7, 0x0F, 0x0F}};
    for (const Reg& r : regs) {
        sdd1_write_register(sdd1, r.index, r.written);
        EXPECT_EQ(sdd1_read_register(sdd1, r.index), r.read) << "$480" << r.index;
    }
    EXPECT_EQ(sdd1_read_register(sdd1, 8), 0);
}

TEST(Sdd1Machine, MapperTraceShowsAReadBeyondTheRomAsFF) {
    std::vector<uint8_t> rom(kRomSize);
    Sdd1Machine s(rom);
    Sdd1* sdd1 = s.cart->sdd1;
    // The option is global to the test program, so it is switched off again below before other
    // tests run.
    g_runtime_options.sdd1_debug = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(sdd1_mmc_read(sdd1, 0xC00010), 0x00);
    // Block 15 turns $C00010 into offset 0xF00010, past the 4,194,304 bytes of ROM. The trace then
    // prints FF while the call itself returns 0.
    s.write(0x4804, 0x0F);
    EXPECT_EQ(sdd1_mmc_read(sdd1, 0xC00010), 0x00) << "the read answers 0 beyond the ROM";
    std::string said = testing::internal::GetCapturedStderr();
    g_runtime_options.sdd1_debug = false;
    EXPECT_EQ(said,
              "[SDD1_MMC_READ] addr24=C00010 -> linear_off=000010 rom_size=4194304 byte=00 (r4804=00 r4805=01 "
              "r4806=02 r4807=03)\n"
              "[SDD1_MMC_READ] addr24=C00010 -> linear_off=F00010 rom_size=4194304 byte=FF (r4804=0F r4805=01 "
              "r4806=02 r4807=03)\n");
}

TEST(Sdd1Machine, LoRomOffsets) {
    std::vector<uint8_t> rom(kRomSize);
    Sdd1Machine s(rom);
    Sdd1* sdd1 = s.cart->sdd1;
    struct Case {
        uint8_t r4805, r4807;
        uint8_t bank;
        uint16_t address;
        int32_t offset;
    };
    // The plain offset is (bank & $7F) * 0x8000 plus the address less $8000, so $21:8000 gives
    // 0x108000. Bit 7 of $4805 folds banks $20-$3F, and bit 7 of $4807 folds $A0-$BF, back onto
    // the first 1 MB. Addresses below $8000 and the tested banks $40 and $7D give -1.
    const Case cases[] = {
        {0x00, 0x00, 0x00, 0x8000, 0x000000}, {0x00, 0x00, 0x01, 0x8123, 0x008123},
        {0x00, 0x00, 0x20, 0x8000, 0x100000}, {0x80, 0x00, 0x20, 0x8000, 0x000000},
        {0x80, 0x00, 0xA0, 0x8000, 0x100000}, {0x00, 0x80, 0xA0, 0x8000, 0x000000},
        {0x00, 0x80, 0x21, 0x8000, 0x108000}, {0x80, 0x80, 0x3F, 0xFFFF, 0x0FFFFF},
        {0x80, 0x80, 0x40, 0x8000, -1},       {0x00, 0x00, 0x00, 0x7FFF, -1},
        {0x00, 0x00, 0x9F, 0x8000, 0x0F8000}, {0x00, 0x00, 0x7D, 0x8000, -1},
    };
    for (const Case& c : cases) {
        sdd1_write_register(sdd1, 5, c.r4805);
        sdd1_write_register(sdd1, 7, c.r4807);
        EXPECT_EQ(sdd1_lorom_offset(sdd1, c.bank, c.address), c.offset)
            << std::hex << (int)c.bank << ":" << c.address << " $4805=" << (int)c.r4805 << " $4807=" << (int)c.r4807;
    }
    // With $4805 at its reset value, bit 7 is clear and $20:8000 stays at offset 0x100000, the
    // first byte after this ROM.
    std::vector<uint8_t> small(0x100000);
    Sdd1Machine t(small);
    EXPECT_EQ(sdd1_lorom_offset(t.cart->sdd1, 0x20, 0x8000), -1) << "beyond a 1 MB ROM";
}

TEST(Sdd1Machine, ShadowOfTheDmaRegisters) {
    std::vector<uint8_t> rom(kRomSize);
    Sdd1Machine s(rom);
    Sdd1* sdd1 = s.cart->sdd1;
    struct Case {
        uint16_t address;
        uint8_t value;
        uint32_t shadow_address;
        uint16_t count;
    };
    // The rows build on each other, so their order matters: each expects the bytes that earlier
    // rows left. The second hex digit from the right picks the channel, here 5, and the writes to
    // $4350 and $4357 change neither address nor count.
    const Case cases[] = {
        {0x4352, 0x34, 0x000034, 0},      {0x4353, 0x12, 0x001234, 0},      {0x4354, 0xC5, 0xC51234, 0},
        {0x4355, 0xCD, 0xC51234, 0x00CD}, {0x4356, 0xAB, 0xC51234, 0xABCD}, {0x4350, 0xFF, 0xC51234, 0xABCD},
        {0x4357, 0xFF, 0xC51234, 0xABCD},
    };
    for (const Case& c : cases) {
        sdd1_shadow_dma_write(sdd1, c.address, c.value);
        EXPECT_EQ(sdd1->streams[5].address, c.shadow_address) << std::hex << c.address;
        EXPECT_EQ(sdd1->streams[5].count, c.count) << std::hex << c.address;
    }
    // A DMA register write may be passed on twice: two identical $43x2
    // writes leave the shadow as one does, the low byte replaced ($34 and
    // $78 differ in bits either way) and the rest as it was.
    sdd1_shadow_dma_write(sdd1, 0x4352, 0x78);
    sdd1_shadow_dma_write(sdd1, 0x4352, 0x78);
    EXPECT_EQ(sdd1->streams[5].address, 0xC51278u) << "two identical $43x2 writes are one";
    EXPECT_EQ(sdd1->streams[5].count, 0xABCD);
    // This has to come before the bus writes below, which fill channel 2.
    for (int channel = 0; channel < 8; channel++) {
        if (channel != 5) {
            EXPECT_EQ(sdd1->streams[channel].address, 0u) << "channel " << channel;
        }
    }

    // Through the bus, the S-CPU's writes reach the shadow.
    s.write(0x4322, 0x78), s.write(0x4323, 0x56), s.write(0x4324, 0xE4);
    EXPECT_EQ(sdd1->streams[2].address, 0xE45678u);
}

TEST(Sdd1Machine, ZeroCountDecompresses65536BytesAndStateRoundTrip) {
    std::vector<uint8_t> data = tiles(65536);
    Encoded e = sdd1_encode(data, 0x30);
    Sdd1Machine s(rom_with(e.bytes, 0x020000));
    Sdd1* sdd1 = s.cart->sdd1;
    s.write(0x4800, 0x80);
    s.write(0x4801, 0x80);
    // A count of 0 stands for 65,536 bytes, as in the S-CPU's DMA, hence the 32-bit remaining
    // value.
    sdd1_arm_channel(sdd1, 7, 0xC20000, 0);
    EXPECT_EQ(sdd1->channels[7].remaining, 65536u);
    // These 100 reads leave 65,536 - 100 = 65,436 bytes owed, the number checked after the
    // restore, while length keeps the full count.
    for (int i = 0; i < 100; i++) EXPECT_EQ(sdd1_dma_read(sdd1, 7, 0xC2, 0x18), data[i]);
    EXPECT_EQ(sdd1->channels[7].length, 65536u);

    // The block: registers and channels; a restored channel has no buffer
    // and feeds zeros for what it still owes.
    std::vector<uint8_t> block(kSdd1StateBytes);
    StateStream w = state_stream_memory(block.data(), block.size(), true);
    sdd1_serialize(sdd1, &w);
    ASSERT_FALSE(w.error);
    // The constant must equal what sdd1_serialize writes, so a field added there has to change
    // kSdd1StateBytes too.
    EXPECT_EQ(w.pos, kSdd1StateBytes);
    Sdd1Machine t(rom_with(e.bytes, 0x020000));
    StateStream r = state_stream_memory(block.data(), block.size(), false);
    sdd1_serialize(t.cart->sdd1, &r);
    ASSERT_FALSE(r.error);
    const Sdd1Channel& c = t.cart->sdd1->channels[7];
    EXPECT_TRUE(c.armed && c.decompressed);
    EXPECT_EQ(c.remaining, 65436u);
    EXPECT_EQ(c.source, 0xC20000u);
    EXPECT_EQ(t.cart->sdd1->r4800, 0x80);
    // The next byte of the stream would be data[100], which is $08, so a 0 here cannot be mistaken
    // for real output.
    EXPECT_EQ(sdd1_dma_read(t.cart->sdd1, 7, 0xC2, 0x18), 0);

    // A loaded block is outside input: counts, addresses and bank values
    // are kept to what the chip holds.
    std::vector<uint8_t> wild(kSdd1StateBytes, 0xFF);
    // With all bytes $FF, the remaining count is held to 65,536, the source to 24 bits and the
    // bank value to $8F.
    StateStream x = state_stream_memory(wild.data(), wild.size(), false);
    sdd1_serialize(t.cart->sdd1, &x);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(t.cart->sdd1->channels[i].remaining, 65536u);
        EXPECT_EQ(t.cart->sdd1->channels[i].source, 0xFFFFFFu);
    }
    EXPECT_EQ(t.cart->sdd1->banks[0], 0x8F);
}

TEST(Sdd1Machine, NullRecordAnswersNothing) {
    uint8_t out = 7;
    EXPECT_FALSE(sdd1_cpu_read(nullptr, 0xC00000, &out));
    EXPECT_EQ(sdd1_rom_byte(nullptr, 0xC00000), 0);
    EXPECT_EQ(sdd1_mmc_offset(nullptr, 0xC00000), -1);
    EXPECT_EQ(sdd1_lorom_offset(nullptr, 0, 0x8000), -1);
    EXPECT_FALSE(sdd1_channel_active(nullptr, 0));
    EXPECT_EQ(sdd1_dma_read(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(sdd1_read_register(nullptr, 0), 0);
    // These calls return nothing to compare, so they pass by coming back without a crash.
    sdd1_write_register(nullptr, 0, 1);
    sdd1_arm_channel(nullptr, 0, 0, 0);
    sdd1_shadow_dma_write(nullptr, 0x4302, 1);
    sdd1_reset(nullptr);
    sdd1_destroy(nullptr);
}

}  // namespace
