// Both processors' maps: ROM banks and their projections, the S-CPU's
// vector replacements, I-RAM write masks, BW-RAM windows, protection and
// bitmap views, and the direct pointers generated code reads through.
#include <gtest/gtest.h>

#include "tests/coproc/sa1_fixture.h"

namespace {

// Checks where each processor's addresses lead and which writes get through. Table-driven tests
// set the mapping registers from one side, make an access through the fixture, and compare it with
// the ROM, BW-RAM or I-RAM byte that should answer. The two sides share the memories and the
// BW-RAM protection test, but have separate I-RAM masks and window registers. Direct pointers are
// held to the same map, and must be null where a plain memory read would give the wrong byte.
// Later tests cover wait cycles, absent memories and a null record.
constexpr uint32_t kMiB = 0x100000;

struct RomMapCase {
    const char* name;
    uint8_t bank_register;  // $2220 + block, 0xFF: none written
    uint8_t bank_value;
    uint32_t address;
    uint32_t rom_offset;
};

// Banks $00-$3F and $80-$BF show 32 KB each, and follow the block register only when its bit 7 is
// set. With $86 in $2221, $21:C000 is $600000 + $8000 + $4000 = $60C000. Banks $C0-$FF show 64 KB
// each and follow the low three bits even with bit 7 clear, so 7 in $2222 puts $E0:0000 at
// $700000.
const RomMapCase kRomMapCases[] = {
    {"bank 00 start", 0xFF, 0, 0x008000, 0x000000},
    {"bank 1F end", 0xFF, 0, 0x1FFFFF, 0x0FFFFF},
    {"bank 20 is block 1", 0xFF, 0, 0x208000, 0x100000},
    {"bank 80 is block 2", 0xFF, 0, 0x808000, 0x200000},
    {"bank A0 is block 3", 0xFF, 0, 0xA08000, 0x300000},
    {"bank 00 mirror of 80", 0xFF, 0, 0x009234, 0x001234},
    {"block C projected to 5", 0, 0x85, 0x008000, 0x500000},
    {"block C without projection stays linear", 0, 0x05, 0x008000, 0x000000},
    {"block D projected to 6", 1, 0x86, 0x21C000, 0x60C000},
    {"block F projected to 7", 3, 0x87, 0xBFFFFF, 0x7FFFFF},
    {"bank C0 on block C default 0", 0xFF, 0, 0xC01234, 0x001234},
    {"bank D5 on block D default 1", 0xFF, 0, 0xD54321, 0x154321},
    {"bank E0 follows bank E whatever the projection", 2, 0x07, 0xE00000, 0x700000},
    {"bank FF on block F default 3", 0xFF, 0, 0xFFFFFF, 0x3FFFFF},
};

class Sa1RomMap : public ::testing::TestWithParam<RomMapCase> {};

TEST_P(Sa1RomMap, BothProcessorsReadTheMappedByte) {
    const RomMapCase& c = GetParam();
    // Eight 1 MB blocks give each projection its own ROM area, so no offset in the table is
    // reduced by mirroring.
    Sa1Fixture f(8 * kMiB, 0x2000);
    if (c.bank_register != 0xFF) f.cpu_write(0x002220 + c.bank_register, c.bank_value);
    uint8_t want = f.rom[c.rom_offset];
    EXPECT_EQ(f.cpu_read(c.address), want);
    EXPECT_EQ(f.side_read(c.address), want);
    EXPECT_EQ(sa1_rom_read(f.sa1, c.address), want);
    uint8_t* p = sa1_map_pointer(f.sa1, (uint8_t)(c.address >> 16), (uint16_t)c.address);
    ASSERT_NE(p, nullptr);
    // The offset is compared because byte values repeat across the ROM, and a matching value alone
    // could come from the wrong place.
    EXPECT_EQ(p - f.rom.data(), (ptrdiff_t)c.rom_offset);
}

INSTANTIATE_TEST_SUITE_P(Cases, Sa1RomMap, ::testing::ValuesIn(kRomMapCases), [](const auto& info) {
    std::string name;
    // Test names may hold only letters, digits and underscores, so the spaces in the descriptions
    // are replaced.
    for (const char* p = info.param.name; *p; p++) name += isalnum((unsigned char)*p) ? *p : '_';
    return name;
});

TEST(Sa1Map, RomSmallerThanTheMapMirrors) {
    Sa1Fixture f(0x80000, 0);
    EXPECT_EQ(f.cpu_read(0x208000), f.rom[0]);  // offset 1 MB reduced to 0
}

struct VectorCase {
    uint8_t select;  // $2209 value: bit 4 NMI, bit 6 IRQ
    uint32_t address;
    int replacement;  // 0 ROM, 1 the NMI replacement, 2 the IRQ replacement
};

// NMI covers $FFEA-$FFEB and IRQ $FFEE-$FFEF, each only under its own select bit. $FFEC belongs to
// neither and stays plain even with both bits set.
const VectorCase kVectorCases[] = {
    {0x10, 0x00FFEA, 1}, {0x10, 0x00FFEB, 1}, {0x10, 0x80FFEA, 1}, {0x10, 0x80FFEB, 1},
    {0x10, 0x40FFEA, 0}, {0x10, 0xC0FFEA, 0}, {0x10, 0x01FFEA, 0}, {0x00, 0x00FFEA, 0},
    {0x40, 0x00FFEE, 2}, {0x40, 0x80FFEF, 2}, {0x10, 0x00FFEE, 0}, {0x40, 0x00FFEA, 0},
    {0x50, 0x00FFEC, 0}, {0x50, 0xC0FFEE, 0},
};

TEST(Sa1Map, SCpuVectorsAreReplacedOnlyInBanks00And80) {
    for (const VectorCase& c : kVectorCases) {
        Sa1Fixture f;
        f.side_write(0x00220C, 0x34);
        f.side_write(0x00220D, 0x12);
        f.side_write(0x00220E, 0x78);
        f.side_write(0x00220F, 0x56);
        f.side_write(0x002209, c.select);
        uint16_t vector = c.replacement == 1 ? 0x1234 : 0x5678;
        uint8_t bank = (uint8_t)(c.address >> 16);
        uint16_t address = (uint16_t)c.address;
        // Elsewhere the byte is the one the map gives without a select bit
        // (ROM, or BW-RAM in bank $40).
        f.bwram[address] = 0xB7;
        uint8_t selected = f.cpu_read(c.address);
        // This has to be asked while the select bits are still set. A pointer into ROM would
        // bypass the replacement, so a replaced vector byte must have none.
        bool has_pointer = sa1_map_pointer(f.sa1, bank, address) != nullptr;
        f.side_write(0x002209, 0x00);
        uint8_t plain = f.cpu_read(c.address);
        // The vector is stored low byte first, so the odd address takes the high byte: $FFEB gives
        // $12 from $1234.
        uint8_t want = c.replacement ? (uint8_t)(address & 1 ? vector >> 8 : vector) : plain;
        EXPECT_EQ(selected, want) << std::hex << c.address << " select " << (int)c.select;
        EXPECT_EQ(has_pointer, c.replacement == 0) << std::hex << c.address;
    }
}

struct IramMaskCase {
    uint8_t mask;
    uint16_t address;
    bool written;
};

// Mask bit n opens the 256 bytes from $3000 + n * $100, so $10 opens $3400-$34FF and $80 opens
// $3700-$37FF.
const IramMaskCase kIramMaskCases[] = {
    {0x01, 0x3000, true},  {0x01, 0x30FF, true},  {0x01, 0x3100, false}, {0x80, 0x37FF, true},
    {0x80, 0x3600, false}, {0x00, 0x3000, false}, {0xFF, 0x3456, true},  {0x10, 0x3400, true},
};

TEST(Sa1Map, IramWritesFollowEachProcessorsMask) {
    for (const IramMaskCase& c : kIramMaskCases) {
        Sa1Fixture f;
        f.cpu_write(0x002229, c.mask);
        f.cpu_write(c.address, 0x5A);
        EXPECT_EQ(f.sa1->iram[c.address & 0x7FF], c.written ? 0x5A : 0) << "S-CPU " << std::hex << c.address;
        EXPECT_EQ(f.cpu_read(c.address), f.sa1->iram[c.address & 0x7FF]);

        Sa1Fixture g;
        g.side_write(0x00222A, c.mask);
        g.side_write(c.address, 0xA5);
        uint16_t low = (uint16_t)(c.address & 0x7FF);  // the SA-1's own view at $0000-$07FF
        // The same byte is written again through the low view. One mask governs both views, so an
        // open page ends with $A6 and a closed one keeps 0.
        g.side_write(low, 0xA6);
        uint8_t want = c.written ? 0xA6 : 0;
        EXPECT_EQ(g.sa1->iram[low], want) << "SA-1 " << std::hex << c.address;
        EXPECT_EQ(g.side_read(c.address), want);
    }
}

// The mask is opened before start() and checked before run(), so the 0 seen there comes from
// leaving reset and not from the program. The first store is then refused, and the second lands
// once the program has written $FF to $222A.
TEST(Sa1Map, LeavingResetClosesTheSa1IramMask) {
    Sa1Fixture f;
    f.side_write(0x00222A, 0xFF);
    // STA $3000 before the program opens its mask, STA $3001 after.
    f.program(0, {0xA9, 0x55, 0x8D, 0x00, 0x30, 0xA9, 0xFF, 0x8D, 0x2A, 0x22, 0xA9, 0x66, 0x8D, 0x01, 0x30, 0xDB});
    f.start(0x8000);
    EXPECT_EQ(f.sa1->r.iram_mask, 0);
    f.run(200);
    EXPECT_EQ(f.sa1->iram[0], 0);
    EXPECT_EQ(f.sa1->iram[1], 0x66);
}

struct ProtectCase {
    uint8_t code;
    bool cpu_enable, sa1_enable;
    uint32_t index;
    bool written;
};

// Code n protects the first 256 << n bytes, so code 4 ends at $FFF. The area repeats every 256 KB:
// under code 1, index $40000 counts as 0 and is refused, while $40200 is just past the first $200
// bytes and is written. Either processor's enable lifts the protection for both.
const ProtectCase kProtectCases[] = {
    {15, false, false, 0x00000, false}, {15, false, false, 0x3FFFF, false}, {0, false, false, 0x000FF, false},
    {0, false, false, 0x00100, true},   {4, false, false, 0x00FFF, false},  {4, false, false, 0x01000, true},
    {15, true, false, 0x00000, true},   {15, false, true, 0x00000, true},   {1, false, false, 0x40000, false},
    {1, false, false, 0x40200, true},
};

TEST(Sa1Map, BwramProtectionIsOneTestForBothProcessors) {
    for (const ProtectCase& c : kProtectCases) {
        for (int side = 0; side < 2; side++) {
            // BW-RAM is 512 KB here so that the indices from $40000 on exist and are not reduced
            // to lower ones.
            Sa1Fixture f(0x100000, 0x80000);
            f.cpu_write(0x002228, c.code);
            f.cpu_write(0x002226, c.cpu_enable ? 0x80 : 0);
            f.side_write(0x002227, c.sa1_enable ? 0x80 : 0);
            // Index $40200 becomes address $44:0200.
            uint32_t bank = 0x40 + (c.index >> 16);
            if (side == 0) f.cpu_write(bank << 16 | (c.index & 0xFFFF), 0x77);
            else f.side_write(bank << 16 | (c.index & 0xFFFF), 0x77);
            EXPECT_EQ(f.bwram[c.index], c.written ? 0x77 : 0)
                << (side ? "SA-1" : "S-CPU") << " code " << (int)c.code << " index " << std::hex << c.index;
        }
    }
}

TEST(Sa1Map, BwramWindowsAndBanks) {
    Sa1Fixture f;
    // One enable is enough for the SA-1's writes further down as well.
    f.cpu_write(0x002226, 0x80);
    f.cpu_write(0x002224, 0x23);  // 5 bits: bank 3
    f.cpu_write(0x006010, 0x11);
    EXPECT_EQ(f.bwram[3 << 13 | 0x10], 0x11);
    EXPECT_EQ(f.cpu_read(0x806010), 0x11);
    // Window bank 3 starts at 3 * 8 KB = $6000, so $00:6010 and $40:6010 are the same byte.
    EXPECT_EQ(f.cpu_read(0x406010), f.bwram[0x6010]);
    // $F1234 reduced to 256 KB is $31234.
    f.cpu_write(0x4F1234, 0x22);  // bank $4F: index $F1234 of a 256 KB BW-RAM
    EXPECT_EQ(f.bwram[0x31234], 0x22);
    EXPECT_EQ(*sa1_map_pointer(f.sa1, 0x4F, 0x1234), 0x22);
    EXPECT_EQ(*sa1_map_pointer(f.sa1, 0x00, 0x6010), 0x11);

    f.side_write(0x002225, 0x1F);  // SA-1 window bank $1F: index $3E000
    f.side_write(0x007FFF, 0x33);
    EXPECT_EQ(f.bwram[0x3FFFF], 0x33);
    // $1F0001 reduces to $30001 in the same way.
    f.side_write(0x5F0001, 0x44);  // bank $5F: index $1F0001, reduced
    EXPECT_EQ(f.bwram[0x30001], 0x44);
    EXPECT_EQ(f.side_read(0x5F0001), 0x44);
    // BW-RAM is not on the S-CPU's banks $50-$5F: nothing answers there.
    EXPECT_EQ(f.cpu_read(0x500001, 0xEE), 0xEE);
}

TEST(Sa1Map, SlowAccessesAddWaitCycles) {
    Sa1Fixture f;
    struct Access {
        uint32_t address;
        uint32_t wait;
    } accesses[] = {{0x003000, 0}, {0x000010, 0}, {0x006000, 1}, {0x400000, 1}, {0x600000, 1}, {0x008000, 0}};
    // The counter adds up across accesses, so it is cleared before each one. BW-RAM costs a wait
    // through the window, the linear banks and the bitmap view alike.
    for (const Access& a : accesses) {
        f.sa1->extra_wait = 0;
        f.side_read(a.address);
        EXPECT_EQ(f.sa1->extra_wait, a.wait) << std::hex << a.address;
    }
}

TEST(Sa1Map, RomAccessWaitsWhileTheSCpuIsOnRom) {
    struct Case {
        uint32_t cpu_address;
        uint32_t sa1_address;
        // A wait is due only when both addresses are in ROM. $40:8000 is BW-RAM for the S-CPU, so
        // it does not hold up the SA-1.
        uint32_t wait;
    } cases[] = {
        {0x008000, 0x008000, 1}, {0x80FFFF, 0xC01234, 1}, {0xC00000, 0x3F8000, 1}, {0x7E0000, 0x008000, 0},
        {0x003000, 0x008000, 0}, {0x408000, 0x008000, 0}, {0x008000, 0x003000, 0},
    };
    for (const Case& c : cases) {
        Sa1Fixture f;
        sa1_set_cpu_address(f.sa1, c.cpu_address);
        f.sa1->extra_wait = 0;
        f.side_read(c.sa1_address);
        EXPECT_EQ(f.sa1->extra_wait, c.wait) << std::hex << c.cpu_address << " " << c.sa1_address;
    }
}

struct BitmapCase {
    bool two_bpp;
    uint32_t pixel;
    uint8_t value;
    uint32_t byte_index;
    uint8_t byte_after;  // over an old byte of $FF
};

// Starting from $FF shows that the neighbouring pixels survive. At 2 bpp, pixel 3 uses bits 6-7 of
// byte 0, so writing 2 gives $BF. Values are cut to the pixel width: 4 at 2 bpp stores 0, and $1A
// at 4 bpp stores $A.
const BitmapCase kBitmapCases[] = {
    {true, 0, 0x0, 0, 0xFC},  {true, 1, 0x1, 0, 0xF7},   {true, 3, 0x2, 0, 0xBF},   {true, 4, 0x3, 1, 0xFF},
    {true, 6, 0x4, 1, 0xCF},  {false, 0, 0x5, 0, 0xF5},  {false, 1, 0x5, 0, 0x5F},  {false, 0x1FFFF, 0x0, 0xFFFF, 0x0F},
    {false, 2, 0x1A, 1, 0xFA},
};

TEST(Sa1Map, BitmapViewsPackPixelsLowFirst) {
    for (const BitmapCase& c : kBitmapCases) {
        Sa1Fixture f;
        f.side_write(0x002227, 0x80);
        f.side_write(0x00223F, c.two_bpp ? 0x80 : 0x00);
        f.bwram[c.byte_index] = 0xFF;
        f.side_write(0x600000 + c.pixel, c.value);
        EXPECT_EQ(f.bwram[c.byte_index], c.byte_after) << (c.two_bpp ? "2" : "4") << " bpp pixel " << c.pixel;
        uint8_t mask = c.two_bpp ? 3 : 15;
        EXPECT_EQ(f.side_read(0x600000 + c.pixel), c.value & mask);
        // The window with its bitmap flag reads the same pixels.
        f.side_write(0x002225, 0x80 | (uint8_t)(c.pixel >> 13));
        // The window bank takes the pixel number divided by 8192, so pixel $1FFFF is read at $7FFF
        // with window bank $F.
        EXPECT_EQ(f.side_read(0x006000 | (c.pixel & 0x1FFF)), c.value & mask);
    }
}

TEST(Sa1Map, BitmapWriteIsRefusedByProtection) {
    Sa1Fixture f;
    f.side_write(0x600000, 3);  // protected area covers everything at start
    EXPECT_EQ(f.bwram[0], 0);
}

// Zero sizes leave the chip without ROM or BW-RAM. Both sides must then fall back to open bus, and
// the pointer is null except for I-RAM, which belongs to the chip itself.
TEST(Sa1Map, MissingBuffersReadOpenBusAndSwallowWrites) {
    Sa1Fixture f(0, 0);
    f.cpu_write(0x002226, 0x80);
    f.cpu_write(0x400000, 0x12);  // the written value becomes the chip's open-bus byte
    EXPECT_EQ(f.side_read(0x400000), 0x12);
    EXPECT_EQ(f.cpu_read(0x400000, 0x56), 0x56) << "the S-CPU reads its own open bus";
    EXPECT_EQ(f.cpu_read(0x008000, 0x34), 0x34);
    EXPECT_EQ(sa1_map_pointer(f.sa1, 0x00, 0x8000), nullptr);
    EXPECT_EQ(sa1_map_pointer(f.sa1, 0x40, 0x0000), nullptr);
    EXPECT_NE(sa1_map_pointer(f.sa1, 0x00, 0x3000), nullptr);
}

// Calls on a null record do nothing, and the read hands back the open-bus value it was given.
TEST(Sa1Map, NullRecordIsTolerated) {
    EXPECT_EQ(sa1_cpu_read(nullptr, 0, 0x2300, 0x42), 0x42);
    sa1_cpu_write(nullptr, 0, 0x2200, 0);
    sa1_run(nullptr, 1000);
    sa1_reset(nullptr);
    sa1_serialize(nullptr, nullptr, true);
    EXPECT_FALSE(sa1_irq_to_cpu(nullptr));
    EXPECT_EQ(sa1_map_pointer(nullptr, 0, 0x8000), nullptr);
}

TEST(Sa1Map, SCpuRegisterReadsOnly2300) {
    Sa1Fixture f;
    f.side_write(0x002209, 0xD5);  // IRQ, IRQ select, NMI select, message 5
    EXPECT_EQ(f.cpu_read(0x002300), 0xD5);
    // From the S-CPU, the other addresses in this register page return the caller's open-bus byte,
    // whereas the SA-1 reads $FF at $2310.
    EXPECT_EQ(f.cpu_read(0x002301, 0x99), 0x99);
    EXPECT_EQ(f.cpu_read(0x0023FF, 0x98), 0x98);
    EXPECT_EQ(f.side_read(0x002310), 0xFF);
}

}  // namespace
