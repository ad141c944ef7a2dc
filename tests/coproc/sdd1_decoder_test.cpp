// The S-DD1 decompressor against the tests' own compressor: every
// bit-plane type and context-bits value, the lengths that matter, data that
// reaches every code number; and fixed cases of its parts: the run-count
// table, the plane the header starts on, the generator's runs and the code
// reader's look-ahead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/coproc/sdd1_encoder.h"

using namespace sdd1_test;

namespace {

// Checks the S-DD1 decoder both as a whole and stage by stage. For a round trip, sample makes
// data, sdd1_encode compresses it, and decode connects a decoder to the bytes through source_byte
// and returns what it writes. The later tests set the decoder's fields by hand and call a single
// stage on a few chosen bytes. The decoder holds only a raw pointer to its Source, which in turn
// points at the vector, so both must outlive the decoding.
struct Source {
    const std::vector<uint8_t>* bytes;
    uint32_t base;
};

// Subtracting the base turns an address into an index: $C01002 with base $C01000 is byte 2. The
// arithmetic is unsigned, so an address below the base becomes a huge index and reads 0, just like
// one past the end. The decoder can therefore look beyond the stream without leaving the vector.
uint8_t source_byte(void* context, uint32_t address) {
    const Source* s = static_cast<const Source*>(context);
    uint32_t i = address - s->base;
    return i < s->bytes->size() ? (*s->bytes)[i] : 0;
}

// The source and address must be set before sdd1_decomp_init, which reads the header there. Length
// 0 means 65,536, as the 16-bit output_length cannot hold that number. The buffer is filled with
// $EE so that bytes the decoder fails to write stand out, and end receives the address it stops
// on.
std::vector<uint8_t> decode(const std::vector<uint8_t>& compressed, uint32_t length, uint32_t* end = nullptr) {
    Source src = {&compressed, 0xC01000};
    Sdd1Decoder d = {};
    d.source = source_byte;
    d.source_context = &src;
    d.address = src.base;
    d.output_length = (uint16_t)length;
    sdd1_decomp_init(&d);
    std::vector<uint8_t> out(length ? length : 65536, 0xEE);
    sdd1_output_byte(&d, out.data());
    if (end) *end = d.address;
    return out;
}

// The same kind, length and seed give the same bytes on every run. "sparse" sets a single bit in
// about one byte of 23, and "tiles" repeats ten bytes, flipping bit 0 in every second block of
// 320, so byte 320 is $3D instead of $3C. "zeros" matches no branch and keeps the initial fill.
std::vector<uint8_t> sample(const char* kind, size_t length, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> data(length, 0);
    std::string k = kind;
    for (size_t i = 0; i < length; i++) {
        if (k == "random") data[i] = (uint8_t)rng();
        else if (k == "sparse") data[i] = rng() % 23 == 0 ? (uint8_t)(1 << (rng() % 8)) : 0;
        else if (k == "tiles") data[i] = (uint8_t)("\x3C\x42\x81\x81\xFF\x81\x81\x00\x18\x24"[i % 10] ^ (i / 320 % 2));
        else if (k == "ones") data[i] = 0xFF;
    }
    return data;
}

TEST(Sdd1Decoder, RoundTripEveryTypeAndContextSetting) {
    const char* kinds[] = {"zeros", "random", "sparse", "tiles", "ones"};
    std::set<int> codes;
    for (uint8_t type : {0x00, 0x40, 0x80, 0xC0}) {
        for (uint8_t context_bits : {0x00, 0x10, 0x20, 0x30}) {
            uint8_t header = type | context_bits;
            for (const char* kind : kinds) {
                SCOPED_TRACE(std::string(kind) + " header " + std::to_string(header));
                // The header doubles as the seed, so random and sparse data differ from one
                // setting to the next.
                std::vector<uint8_t> data = sample(kind, 1500, header);
                Encoded e = sdd1_encode(data, header);
                codes.insert(e.code_numbers.begin(), e.code_numbers.end());
                EXPECT_EQ(decode(e.bytes, (uint32_t)data.size()), data);
            }
        }
    }
    EXPECT_EQ(codes, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7})) << "the samples reach every code number";
}

TEST(Sdd1Decoder, RoundTripLengths) {
    struct Case {
        uint32_t length;  // as passed; 0 is 65,536
        uint32_t bytes;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {255, 255}, {0, 65536}};
    // Four headers are enough to pair each bit-plane type with a different context setting.
    for (uint8_t header : {0x00, 0x50, 0xA0, 0xF0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.bytes) + " bytes, header " + std::to_string(header));
            std::vector<uint8_t> data = sample(c.bytes > 1000 ? "tiles" : "random", c.bytes, c.bytes);
            Encoded e = sdd1_encode(data, header);
            std::vector<uint8_t> out = decode(e.bytes, c.length);
            ASSERT_EQ(out.size(), c.bytes);
            EXPECT_EQ(out, data);
        }
    }
}

TEST(Sdd1Decoder, DecodingStopsNearTheEndOfTheStream) {
    std::vector<uint8_t> data = sample("random", 400, 9);
    Encoded e = sdd1_encode(data, 0x00);
    uint32_t end = 0;
    decode(e.bytes, 400, &end);
    // The last byte the decoder stands on is within the stream or the one
    // look-ahead byte after it.
    EXPECT_LE(end - 0xC01000, e.bytes.size() - 1);
    // The lower bound catches a decoder that stops too early: for a stream of 450 bytes the final
    // index must lie between 447 and 449.
    EXPECT_GE(end - 0xC01000, e.bytes.size() - 3);
}

TEST(Sdd1Decoder, RunCountTable) {
    // From entry 1 on, the value is the bits below the leading 1, reversed and then inverted.
    // Entry 9 is 1 001: reversed 100, inverted 011, which is 3. Entry 12 is 1 100: reversed 001,
    // inverted 110, which is 6.
    const uint8_t first[16] = {0, 0, 1, 0, 3, 1, 2, 0, 7, 3, 5, 1, 6, 2, 4, 0};
    for (int i = 0; i < 16; i++) EXPECT_EQ(kSdd1RunCount.entry[i], first[i]) << "entry " << i;
    struct Case {
        int index, value;
    };
    // The same rule in the longer codes: 129 is 1 0000001, reversed 1000000, inverted 0111111,
    // which is 63.
    const Case cases[] = {{255, 0}, {128, 127}, {129, 63}, {64, 63}, {32, 31}, {16, 15}, {17, 7}};
    for (const Case& c : cases) EXPECT_EQ(kSdd1RunCount.entry[c.index], c.value) << "entry " << c.index;
}

TEST(Sdd1Decoder, HeaderChoosesTheFirstPlane) {
    struct Case {
        uint8_t header;
        uint8_t plane_before, plane_of_first_bit;
    };
    // Type $00 starts at plane 1 so that its first bit goes to plane 0.
    const Case cases[] = {{0x00, 1, 0}, {0x40, 7, 0}, {0x80, 3, 0}, {0xC0, 0, 0}, {0x3F, 1, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = {c.header, 0x00, 0x00};
        Source src = {&bytes, 0};
        Sdd1Decoder d = {};
        d.source = source_byte;
        d.source_context = &src;
        sdd1_decomp_init(&d);
        // The plane is stepped before a bit is placed, so it starts on the last plane of its cycle
        // and wraps to 0. Type $C0 is the exception and stays on 0 for its first bit.
        EXPECT_EQ(d.bitplane, c.plane_before);
        EXPECT_EQ(d.bitplane_type, c.header & 0xC0);
        EXPECT_EQ(d.context_bits, c.header & 0x30);
        // The header takes only the upper four bits, and the code stream begins in the lower half
        // of the same byte. This is why $3F gives the same plane as $00.
        EXPECT_EQ(d.bit_position, 4);
        sdd1_decode_bit(&d);
        EXPECT_EQ(d.bitplane, c.plane_of_first_bit) << "header " << (int)c.header;
    }
}

TEST(Sdd1Decoder, GeneratorRuns) {
    struct Case {
        const char* name;
        uint8_t byte0;
        int code;
        std::vector<int> bits;  // until the end of the run
    };
    // A codeword starting with 0 is a full run of 2^code MPS. Otherwise it is shifted right by 7 -
    // code to give the table entry: $A0 at code 2 becomes 5, whose count is 1, so one MPS and then
    // the LPS.
    const Case cases[] = {
        {"codeword $80 at code 0 is a lone LPS", 0x80, 0, {1}},
        {"codeword 0 at code 0 is one MPS", 0x00, 0, {0}},
        {"codeword 0 at code 3 is eight MPS", 0x00, 3, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"codeword 1 000 at code 3: entry 8 is 7 MPS then LPS", 0x80, 3, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"codeword 1 111 at code 3: entry 15 is a lone LPS", 0xF0, 3, {1}},
        {"codeword 1 01 at code 2: entry 5 is one MPS then LPS", 0xA0, 2, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = {c.byte0, 0x00};
        Source src = {&bytes, 0};
        // sdd1_decomp_init is left out, so no header is consumed and the codeword starts at bit 0
        // of the first byte.
        Sdd1Decoder d = {};
        d.source = source_byte;
        d.source_context = &src;
        std::vector<int> got;
        bool end = false;
        while (!end && got.size() < 200) got.push_back(sdd1_bits_generator(&d, c.code, &end));
        EXPECT_EQ(got, c.bits);
    }
}

TEST(Sdd1Decoder, CodeReaderLooksOneByteAheadWithoutAdvancing) {
    struct Case {
        uint8_t position;
        int code;
        uint8_t codeword;
        uint32_t address_after;
        uint8_t position_after;
    };
    // Bytes $01 $FF: at position 7 the 1 is the last bit of byte 0.
    const Case cases[] = {
        {7, 7, 0xFF, 1, 7},  // 1 bit here, 7 from the next byte
        {7, 0, 0xFF, 1, 0},  // the bits behind the code come along; the generator shifts them out
        {0, 7, 0x01, 0, 1},  // a 0 at bit 0: one bit used
        {6, 0, 0x40, 0, 7},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = {0x01, 0xFF, 0x00};
        Source src = {&bytes, 0};
        Sdd1Decoder d = {};
        d.source = source_byte;
        d.source_context = &src;
        d.bit_position = c.position;
        // The byte is shifted left by the position, and the next byte fills the gap only if the
        // top bit is then 1. At position 7, $01 becomes $80 and $FF adds $7F, giving $FF. At
        // position 6 it becomes $40, which starts with 0, so nothing is added.
        EXPECT_EQ(sdd1_golomb_code_reader(&d, c.code), c.codeword) << "position " << (int)c.position;
        EXPECT_EQ(d.address, c.address_after);
        // A leading 1 uses 1 + code bits: from position 7 with code 7 that makes 15, or byte 1,
        // position 7. A leading 0 uses one bit whatever the code.
        EXPECT_EQ(d.bit_position, c.position_after);
    }
}

}  // namespace
