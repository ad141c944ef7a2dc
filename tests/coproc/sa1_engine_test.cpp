// The SA-1's data engines: normal DMA, character conversion 1 and 2
// against tiles built here from the bit layout, the arithmetic unit and
// the variable-length bit reader.
#include <gtest/gtest.h>

#include <random>

#include "tests/coproc/sa1_fixture.h"

namespace {

// Checks the SA-1's data engines by programming their registers and comparing what they leave in
// I-RAM, BW-RAM, the result ports and the chip's record. Tests build fresh fixtures, so no engine
// state carries over from one to the next. The order of register writes matters: mode, source and
// count must be in place before the destination write that starts a transfer, and the first
// operand before the second. Expected tiles come from separate pixel-by-pixel code here, while the
// arithmetic and bit-reader tests compare against tables of worked values.
void side_write16(Sa1Fixture& f, uint16_t low_register, uint16_t value) {
    f.side_write(low_register, (uint8_t)value);
    f.side_write(low_register + 1, (uint8_t)(value >> 8));
}

// Source, destination and count, then the control write that starts it.
void normal_dma(Sa1Fixture& f, uint8_t control, uint32_t source, uint32_t dest, uint16_t count) {
    // The control byte goes first because the last destination write starts the transfer, which
    // needs the enable bit, source and count already set.
    f.side_write(0x002230, control);
    f.side_write(0x002232, (uint8_t)source);
    f.side_write(0x002233, (uint8_t)(source >> 8));
    f.side_write(0x002234, (uint8_t)(source >> 16));
    side_write16(f, 0x2238, count);
    f.side_write(0x002235, (uint8_t)dest);
    f.side_write(0x002236, (uint8_t)(dest >> 8));
    // With bit 2 of the control byte set the destination is BW-RAM, and this bank byte is the
    // starting write. An I-RAM transfer has already started at $2236.
    if (control & 0x04) f.side_write(0x002237, (uint8_t)(dest >> 16));
}

// $00:8100 is ROM offset $100. I-RAM byte $30 lies one past the block; an overrun would put ROM
// byte $120 there, which the fixture fills with $27, so the zero check would catch it.
TEST(Sa1Dma, RomToIramCostsOneWaitPerByte) {
    Sa1Fixture f;
    f.sa1->extra_wait = 0;
    normal_dma(f, 0x80, 0x008100, 0x000010, 0x20);
    for (int i = 0; i < 0x20; i++) EXPECT_EQ(f.sa1->iram[0x10 + i], f.rom[0x100 + i]) << i;
    EXPECT_EQ(f.sa1->iram[0x30], 0);
    EXPECT_EQ(f.sa1->extra_wait, 0x20u);
    EXPECT_EQ(f.sa1->r.dma_flag, 1);
    EXPECT_EQ(f.sa1->r.dma_count, 0);
    EXPECT_EQ(f.sa1->r.dma_source_address, 0x008120u);
    EXPECT_EQ(f.sa1->r.dma_dest_address, 0x000030u);
}

TEST(Sa1Dma, CountZeroMoves65536Bytes) {
    Sa1Fixture f(0x100000, 0x40000);
    f.side_write(0x002227, 0x80);
    // One byte more than the block is filled: source byte $10000 holds 1, so a transfer that ran
    // one byte too far would leave a nonzero value at $30000.
    for (uint32_t i = 0; i < 0x10001; i++) f.bwram[i] = (uint8_t)(i * 3 + 1);
    f.sa1->extra_wait = 0;
    normal_dma(f, 0x85, 0x000000, 0x020000, 0);  // BW-RAM to BW-RAM
    // The stride of $111 samples 241 positions, the last at $FFF0, which is why the final byte
    // $FFFF has its own check below.
    for (uint32_t i = 0; i < 0x10000; i += 0x111) ASSERT_EQ(f.bwram[0x20000 + i], (uint8_t)(i * 3 + 1)) << i;
    EXPECT_EQ(f.bwram[0x2FFFF], (uint8_t)(0xFFFF * 3 + 1));
    EXPECT_EQ(f.bwram[0x30000], 0) << "one byte past the block";
    // BW-RAM costs a wait on the read and another on the write, so two per byte.
    EXPECT_EQ(f.sa1->extra_wait, 2u * 65536);
}

TEST(Sa1Dma, SourceWrapsAtTheTopOfTheAddressSpace) {
    Sa1Fixture f;
    f.side_write(0x002227, 0x80);
    f.sa1->iram[0x7FF] = 0xAB;
    f.sa1->iram[0x000] = 0xCD;
    // Only the low 11 bits of the address pick the I-RAM byte: $FFFFFF reads $7FF, then the 24-bit
    // source wraps to $000000 and reads byte 0, ending at $000001.
    normal_dma(f, 0x86, 0xFFFFFF, 0x000100, 2);  // I-RAM to BW-RAM
    EXPECT_EQ(f.bwram[0x100], 0xAB);
    EXPECT_EQ(f.bwram[0x101], 0xCD);
    EXPECT_EQ(f.sa1->r.dma_source_address, 0x000001u);
}

// With the NMI select bit set in $2209, DMA reads of $FFEA and $FFEB give the replacement $1234,
// low byte first. The third byte, at $FFEC, is outside the vector and comes from ROM offset $7FEC.
TEST(Sa1Dma, RomSourceReadsTheReplacedVector) {
    Sa1Fixture f;
    f.side_write(0x00220C, 0x34);
    f.side_write(0x00220D, 0x12);
    f.side_write(0x002209, 0x10);
    normal_dma(f, 0x80, 0x00FFEA, 0x000200, 3);
    EXPECT_EQ(f.sa1->iram[0x200], 0x34);
    EXPECT_EQ(f.sa1->iram[0x201], 0x12);
    EXPECT_EQ(f.sa1->iram[0x202], f.rom[0x7FEC]);
}

TEST(Sa1Dma, DestinationDecidesWhichWriteStarts) {
    Sa1Fixture f;
    f.side_write(0x002227, 0x80);
    // BW-RAM destination: $2236 does not start it, $2237 does.
    f.side_write(0x002230, 0x84);
    side_write16(f, 0x2238, 4);
    f.side_write(0x002236, 0x01);
    EXPECT_EQ(f.sa1->r.dma_flag, 0);
    f.side_write(0x002237, 0x00);
    EXPECT_EQ(f.sa1->r.dma_flag, 1);
    // Disabled: nothing runs.
    Sa1Fixture g;
    normal_dma(g, 0x00, 0x008000, 0x000000, 4);
    EXPECT_EQ(g.sa1->r.dma_flag, 0);
    EXPECT_EQ(g.sa1->iram[0], 0);
}

// A bitmap of w tiles by two tile rows at bpp bits per pixel, packed
// little-endian from the leftmost pixel; and the tile the conversion makes
// of it, in the SNES bit-plane layout.
struct Bitmap {
    uint32_t bpp, tiles_wide;
    std::vector<uint8_t> bytes;
    uint32_t pixel(uint32_t x, uint32_t y) const {
        // Pixels run on without padding between rows. At 4 bpp, pixel (1, 0) starts at bit 4, so
        // it is the high half of byte 0.
        uint64_t bit = ((uint64_t)y * tiles_wide * 8 + x) * bpp;
        uint32_t value = 0;
        for (uint32_t b = 0; b < bpp; b++) value |= ((bytes[(bit + b) >> 3] >> ((bit + b) & 7)) & 1u) << b;
        return value;
    }
    // Planes are stored in pairs, 16 bytes per pair, with the two planes' bytes alternating row by
    // row. Plane 5 of row 3 lands in byte 2 * 16 + 3 * 2 + 1 = 39, and the leftmost pixel takes
    // bit 7.
    std::vector<uint8_t> tile(uint32_t t) const {
        std::vector<uint8_t> out(bpp * 8);
        uint32_t x0 = (t % tiles_wide) * 8, y0 = (t / tiles_wide) * 8;
        for (uint32_t y = 0; y < 8; y++)
            for (uint32_t x = 0; x < 8; x++)
                for (uint32_t p = 0; p < bpp; p++)
                    if ((pixel(x0 + x, y0 + y) >> p) & 1) out[(p >> 1) * 16 + y * 2 + (p & 1)] |= (uint8_t)(0x80 >> x);
        return out;
    }
};

struct Conversion1Case {
    uint8_t depth_code;
    uint8_t size_code;
};

class Sa1Conversion1 : public ::testing::TestWithParam<Conversion1Case> {};

TEST_P(Sa1Conversion1, SCpuReadsOfBwramAreTiles) {
    const Conversion1Case& c = GetParam();
    Sa1Fixture f;
    // Depth code 1 with size code 2 gives 4 bpp, four tiles across and 32 bytes per tile.
    uint32_t bpp = 8 >> c.depth_code, wide = 1u << c.size_code, tile_bytes = bpp * 8;
    Bitmap bitmap{bpp, wide, std::vector<uint8_t>(wide * 8 * bpp * 2)};
    // The seed depends on both codes, so a failing case repeats with the same bitmap.
    std::mt19937 random(c.depth_code * 16 + c.size_code);
    for (uint8_t& b : bitmap.bytes) b = (uint8_t)random();
    const uint32_t source = 0x10000;  // a BW-RAM index on a tile boundary
    std::copy(bitmap.bytes.begin(), bitmap.bytes.end(), f.bwram.begin() + source);

    f.side_write(0x002230, 0xB0);  // enabled, character conversion, type 1
    f.cpu_write(0x002231, (uint8_t)(c.size_code << 2 | c.depth_code));
    f.cpu_write(0x002232, 0x00);
    f.cpu_write(0x002233, 0x00);
    f.cpu_write(0x002234, 0x01);
    f.cpu_write(0x002235, 0x00);
    f.cpu_write(0x002236, 0x04);  // destination I-RAM $0400
    EXPECT_EQ(f.sa1->r.cpu_chdma_irq_flag, 1);
    EXPECT_TRUE(f.sa1->cc1_active);

    // Tiles are read in order at consecutive addresses, though their pixels are spread over the
    // bitmap's rows. Each converted tile must appear at I-RAM $0400, in place of the one before
    // it.
    for (uint32_t t = 0; t < wide * 2; t++) {
        std::vector<uint8_t> want = bitmap.tile(t);
        for (uint32_t i = 0; i < tile_bytes; i++) {
            uint32_t index = source + t * tile_bytes + i;
            ASSERT_EQ(f.cpu_read(0x400000 | index), want[i]) << "tile " << t << " byte " << i;
        }
        for (uint32_t i = 0; i < tile_bytes; i++) ASSERT_EQ(f.sa1->iram[0x400 + i], want[i]);
    }
    // Bit 7 of $2231 ends the conversion, after which the same address gives the raw bitmap byte
    // again.
    f.cpu_write(0x002231, 0x80);
    EXPECT_FALSE(f.sa1->cc1_active);
    EXPECT_EQ(f.cpu_read(0x400000 | source), f.bwram[source]);
}

std::vector<Conversion1Case> all_conversion1_cases() {
    std::vector<Conversion1Case> cases;
    for (uint8_t depth = 0; depth < 3; depth++)
        for (uint8_t size = 0; size < 6; size++) cases.push_back({depth, size});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(DepthsAndSizes, Sa1Conversion1, ::testing::ValuesIn(all_conversion1_cases()),
                         [](const auto& info) {
                             // Depth code 1 with size code 0 becomes "4bpp_size0"; the pair keeps
                             // the names unique, as the test framework requires.
                             return std::to_string(8 >> info.param.depth_code) + "bpp_size" +
                                    std::to_string(info.param.size_code);
                         });

// The bitmap is one tile wide, so a row takes two bytes. The byte at $100 sets pixels 0-3 to 3 and
// the zero at $101 leaves pixels 4-7 at 0, making both plane bytes $F0. Clearing the source before
// the second read shows that $400101 is served from I-RAM: a new conversion would give 0.
TEST(Sa1Conversion1Edge, OnlyATileBoundaryConverts) {
    Sa1Fixture f;
    f.bwram[0x100] = 0xFF;  // 2 bpp, row 0: pixels all 3
    f.side_write(0x002230, 0xB0);
    f.cpu_write(0x002231, 0x02);
    f.cpu_write(0x002232, 0x00);
    f.cpu_write(0x002233, 0x01);
    f.cpu_write(0x002234, 0x00);
    f.cpu_write(0x002235, 0x00);
    f.cpu_write(0x002236, 0x00);
    EXPECT_EQ(f.cpu_read(0x400100), 0xF0);  // plane 0 of row 0: pixels 0-3 from the first byte
    EXPECT_EQ(f.sa1->iram[1], 0xF0);
    f.bwram[0x100] = 0x00;
    EXPECT_EQ(f.cpu_read(0x400101), 0xF0) << "the second byte comes from the tile already converted";
}

TEST(Sa1Conversion2, RowsBecomeBitPlanes) {
    for (uint8_t depth = 0; depth < 3; depth++) {
        Sa1Fixture f;
        uint32_t bpp = 8 >> depth;
        f.side_write(0x002230, 0xA0);  // enabled, character conversion, type 2
        f.side_write(0x002231, depth);
        f.side_write(0x002235, 0x13);  // the low bits of the destination are ignored
        f.side_write(0x002236, 0x02);
        uint32_t base = 0x200;
        std::mt19937 random(depth);
        // Two tiles of bpp * 8 bytes, which together take the sixteen rows.
        std::vector<uint8_t> want(bpp * 16);
        for (uint32_t row = 0; row < 16; row++) {
            uint8_t pixels[8];
            for (uint8_t& p : pixels) p = (uint8_t)(random() & ((1u << bpp) - 1));
            // Rows alternate between the two register files: even rows go to $2240-$2247, odd ones
            // to $2248-$224F.
            uint16_t file = (uint16_t)(0x2240 + (row & 1) * 8);
            for (int k = 0; k < 8; k++) f.side_write(file + k, pixels[k]);
            uint32_t tile = row >> 3, line = row & 7;
            for (uint32_t p = 0; p < bpp; p++)
                for (int k = 0; k < 8; k++)
                    if ((pixels[k] >> p) & 1) want[tile * bpp * 8 + (p >> 1) * 16 + line * 2 + (p & 1)] |= 0x80 >> k;
        }
        for (uint32_t i = 0; i < want.size(); i++) ASSERT_EQ(f.sa1->iram[base + i], want[i]) << bpp << " bpp byte " << i;
        EXPECT_EQ(f.sa1->cc2_row, 0) << "sixteen rows wrap the counter";
        f.side_write(0x002230, 0x20);
        EXPECT_EQ(f.sa1->cc2_row, 0);
    }
}

struct MathCase {
    const char* name;
    uint8_t mode;  // $2250
    int16_t a;
    uint16_t b;
    int repeat;
    // Division packs the quotient into the low 16 bits and the remainder above it. The quotient
    // rounds down so the remainder is never negative: -7 by 2 gives -4 and 1, hence $0001FFFC.
    uint64_t result;
    bool overflow;
    int16_t a_after;
};

// A is signed; B is signed for products but unsigned as a divisor. A product fills 32 bits and a
// sum 40, so -1 by 1 reads as $FFFFFFFF or $FFFFFFFFFF. -32768 squared is 2^30, so 1024 of them
// reach 2^40, wrap to 0 and set the overflow flag; the next addition clears it again.
const MathCase kMathCases[] = {
    {"divide -7 by 2", 0x01, -7, 2, 1, 0x0001FFFC, false, 0},
    {"divide 7 by 2", 0x01, 7, 2, 1, 0x00010003, false, 0},
    {"divide by zero", 0x01, 1234, 0, 1, 0, false, 0},
    {"divide by an unsigned divisor", 0x01, 100, 0xFFFF, 1, 0x00640000, false, 0},
    {"multiply -1 by 1", 0x00, -1, 1, 1, 0xFFFFFFFF, false, -1},
    {"multiply the largest", 0x00, -32768, 0x8000, 1, 0x40000000, false, -32768},
    {"multiply signed operands", 0x00, 300, 0xFFFE, 1, 0xFFFFFDA8, false, 300},
    {"sum of products", 0x02, 1000, 1000, 3, 3000000, false, 1000},
    {"sum below zero", 0x02, -1, 1, 1, 0xFFFFFFFFFF, true, -1},
    {"sum reaching 2^40", 0x02, -32768, 0x8000, 1024, 0, true, -32768},
    {"sum past 2^40 without a new carry", 0x02, -32768, 0x8000, 1025, 0x40000000, false, -32768},
};

TEST(Sa1Arithmetic, Operations) {
    for (const MathCase& c : kMathCases) {
        Sa1Fixture f;
        f.side_write(0x002250, c.mode);
        for (int i = 0; i < c.repeat; i++) {
            side_write16(f, 0x2251, (uint16_t)c.a);
            // Operand B is written last because its write runs the operation. Both operands are
            // rewritten on each pass, since B is cleared afterwards.
            side_write16(f, 0x2253, c.b);
        }
        uint64_t result = 0;
        for (int i = 0; i < 5; i++) result |= (uint64_t)f.side_read(0x002306 + i) << (8 * i);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(f.side_read(0x00230B), c.overflow ? 0x80 : 0x00) << c.name;
        EXPECT_EQ(f.sa1->r.math_a, c.a_after) << c.name;
        EXPECT_EQ(f.sa1->r.math_b, 0) << c.name;
    }
}

// A new fixture is in multiply mode, so 5 by 5 gives 25 without a write to $2250.
TEST(Sa1Arithmetic, SumModeWriteClearsTheResult) {
    Sa1Fixture f;
    side_write16(f, 0x2251, 5);
    side_write16(f, 0x2253, 5);
    EXPECT_EQ(f.side_read(0x002306), 25);
    f.side_write(0x002250, 0x02);
    EXPECT_EQ(f.side_read(0x002306), 0);
}

// The bit stream starts at BW-RAM $00:6000 (S-CPU window bank 0):
// $A5, $3C, $F0, $0F, $81.
struct VarlenCase {
    const char* name;
    uint8_t control;  // $2258
    int reads;        // $230D reads before looking
    uint32_t address;
    uint8_t bit;
    // The high byte is compared only when bit 7 of the control byte is clear.
    uint8_t low, high;  // $230C / $230D at that point
};

// The stream is read from bit 0 of its first byte. After 4 bits, $F03CA5 shifted right by 4 is
// $F03CA, so the ports show $CA and $03. Two reads of width 12 pass 24 bits, exactly three bytes,
// and leave the bit position at 0.
const VarlenCase kVarlenCases[] = {
    {"no read", 0x80, 0, 0x6000, 0, 0xA5, 0x3C},
    {"width 0 is 16 bits", 0x80, 1, 0x6002, 0, 0xF0, 0x0F},
    {"width 4", 0x84, 1, 0x6000, 4, 0xCA, 0x03},
    {"width 12 twice", 0x8C, 2, 0x6003, 0, 0x0F, 0x81},
    {"width 3 then position 3", 0x83, 1, 0x6000, 3, 0x94, 0x07},
    {"manual advance by 4", 0x04, 0, 0x6000, 4, 0xCA, 0x03},
};

TEST(Sa1Varlen, ReadsAndAdvances) {
    for (const VarlenCase& c : kVarlenCases) {
        Sa1Fixture f;
        const uint8_t stream[] = {0xA5, 0x3C, 0xF0, 0x0F, 0x81};
        std::copy(stream, stream + 5, f.bwram.begin());
        f.side_write(0x002259, 0x00);
        f.side_write(0x00225A, 0x60);
        f.side_write(0x00225B, 0x00);
        // This comes after the address because with bit 7 clear the write itself advances the
        // position by the width.
        f.side_write(0x002258, c.control);
        for (int i = 0; i < c.reads; i++) f.side_read(0x00230D);
        EXPECT_EQ(f.sa1->r.varlen_address, c.address) << c.name;
        EXPECT_EQ(f.sa1->r.varlen_bit, c.bit) << c.name;
        EXPECT_EQ(f.side_read(0x00230C), c.low) << c.name;
        EXPECT_EQ(f.side_read(0x00230C), c.low) << c.name << ": $230C changes nothing";
        // With bit 7 set, reading $230D moves the position on, so the port is read here only in
        // manual mode.
        if (!(c.control & 0x80)) {
            EXPECT_EQ(f.side_read(0x00230D), c.high) << c.name;
        }
    }
}

TEST(Sa1Varlen, AutoIncrementAtBit3KeepsThePosition) {
    Sa1Fixture f;
    f.side_write(0x002259, 0x00);
    f.side_write(0x00225A, 0x80);
    f.side_write(0x00225B, 0x00);
    f.side_write(0x002258, 0x83);
    f.side_read(0x00230D);  // position 3
    // Width 0 means 16 bits, so the next read adds two bytes to the address and leaves bit 3 as it
    // was. The low port then shows bits 3-10 from ROM offset 2: bytes 2, 3 and 4 give $60.
    f.side_write(0x002258, 0x80);
    f.side_read(0x00230D);
    EXPECT_EQ(f.sa1->r.varlen_address, 0x008002u);
    EXPECT_EQ(f.sa1->r.varlen_bit, 3);
    uint32_t w = f.rom[2] | f.rom[3] << 8 | f.rom[4] << 16;
    EXPECT_EQ(f.side_read(0x00230C), (uint8_t)(w >> 3));
}

// I-RAM answers at both $0000 and $3000, and $41:2345 is BW-RAM index $12345. The register area
// and bank $7E give $FF.
TEST(Sa1Varlen, PortMapReachesIramAndBwramBanks) {
    Sa1Fixture f;
    f.sa1->iram[0x10] = 0x5A;
    f.bwram[0x12345] = 0x6B;
    EXPECT_EQ(sa1_rom_read(f.sa1, 0x003010), 0x5A);
    EXPECT_EQ(sa1_rom_read(f.sa1, 0x000010), 0x5A);
    EXPECT_EQ(sa1_rom_read(f.sa1, 0x412345), 0x6B);
    EXPECT_EQ(sa1_rom_read(f.sa1, 0x002300), 0xFF);
    EXPECT_EQ(sa1_rom_read(f.sa1, 0x7E0000), 0xFF);
}

}  // namespace
