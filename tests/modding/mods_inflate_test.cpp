/*
 * Tests a DEFLATE decoder that must yield exactly the number of bytes the caller expects. Small
 * streams are put together bit by bit: BitWriter lays down the bits, fixed_literal and fixed_block
 * build on it for the fixed code, and dynamic_header for blocks that carry their own code lengths.
 * The helpers check nothing, so the tests can also use them to build broken streams. Another test
 * decodes streams made by a Python script and compares them with the raw files. The rest cover the
 * table builder, overlapping copies, invalid streams and inputs cut short.
 */
#include "modding/mods_inflate.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/modding/mods_test_files.h"
#include "tests/support/temp_dir.h"

namespace {

// Bits least significant first, as a DEFLATE stream holds them; Huffman
// codes go in most significant bit first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    // The value 8 means that the last byte is full. Starting with it makes the first bit open a
    // new byte, so bytes.back() is never used on an empty vector.
    int used = 8;
    // Takes the n lowest bits of the value, lowest first. For example, put(1, 1) and then put(1,
    // 2) set bits 0 and 1 and leave bit 2 clear, which makes the byte 3, the header of a final
    // fixed block.
    void put(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= ((value >> i) & 1) << used++;
        }
    }
    // Sends the bits one by one from the top, the reverse of put. The call code(3, 5) writes 0, 0,
    // 0, 1, 1 in stream order.
    void code(uint32_t code, int len) {
        for (int i = len - 1; i >= 0; --i) put((code >> i) & 1, 1);
    }
};

// The fixed code has four ranges with different lengths. The letter a, 97, becomes 0x91 in 8 bits,
// end of block, 256, becomes seven zero bits, and 285 becomes 0xC5 in 8 bits. Symbols 286 and 287
// have codes as well, which the tests of invalid streams use.
void fixed_literal(BitWriter& w, int symbol) {
    if (symbol < 144) w.code(0x30 + symbol, 8);
    else if (symbol < 256) w.code(0x190 + symbol - 144, 9);
    else if (symbol < 280) w.code(symbol - 256, 7);
    else w.code(0xC0 + symbol - 280, 8);
}

// A fixed block's header (final) and its literals.
BitWriter fixed_block(const std::string& literals) {
    // The block is left open, so the caller can add copies and must add symbol 256 to end it.
    // Reading the text as unsigned char keeps bytes above 127 from turning into negative symbols.
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    for (unsigned char c : literals) fixed_literal(w, c);
    return w;
}

bool inflate(const std::vector<uint8_t>& stream, size_t expected, std::vector<uint8_t>* out) {
    return mods_inflate(stream.data(), stream.size(), expected, out);
}

std::string text_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A dynamic block whose code-length code gives every one of its 19 symbols
// five bits, so the symbol itself is its code. Items: symbol, extra bits,
// extra value.
using LengthItem = std::array<int, 3>;
// The three counts are stored less their minimum of 257, 1 and 4. Codes of equal length are
// numbered in symbol order, which is why symbol and code agree. Only 19 of the 32 possible
// five-bit codes are used, so the decoder has to accept an incomplete code-length code.
BitWriter dynamic_header(int nlen, int ndist, const std::vector<LengthItem>& items) {
    BitWriter w;
    w.put(1, 1);
    w.put(2, 2);
    w.put(nlen - 257, 5);
    w.put(ndist - 1, 5);
    w.put(19 - 4, 4);
    for (int i = 0; i < 19; ++i) w.put(5, 3);
    for (const LengthItem& item : items) {
        // The symbol goes in as a code, highest bit first, but its extra bits follow as a plain
        // number, lowest bit first.
        w.code(item[0], 5);
        w.put(item[2], item[1]);
    }
    return w;
}

// Items giving each length of the list as a plain symbol.
std::vector<LengthItem> plain_lengths(const std::vector<int>& lengths) {
    std::vector<LengthItem> items;
    for (int l : lengths) items.push_back({l, 0, 0});
    return items;
}

// Symbols that are not listed get length 0, which means that they have no code.
std::vector<int> lengths_with(int n, std::initializer_list<std::pair<int, int>> set) {
    std::vector<int> lengths(n, 0);
    for (auto [symbol, len] : set) lengths[symbol] = len;
    return lengths;
}

TEST(ModsInflate, BuildTableRules) {
    ModInflateTable t;
    // The lengths fill the code space exactly: 1/4 + 1/2 + 1/8 + 1/8 = 1.
    const uint8_t complete[] = {2, 1, 3, 3};
    ASSERT_TRUE(mods_inflate_build_table(complete, 4, &t));
    EXPECT_EQ(t.count[1], 1);
    EXPECT_EQ(t.count[2], 1);
    EXPECT_EQ(t.count[3], 2);
    // Ordered by length, then by symbol.
    EXPECT_EQ(t.symbol[0], 1);
    EXPECT_EQ(t.symbol[1], 0);
    EXPECT_EQ(t.symbol[2], 2);
    EXPECT_EQ(t.symbol[3], 3);

    // A single one-bit code uses only half of the space and is still accepted.
    const uint8_t incomplete[] = {0, 1, 0};
    EXPECT_TRUE(mods_inflate_build_table(incomplete, 3, &t));
    // Three one-bit codes would need one and a half times the space there is.
    const uint8_t over[] = {1, 1, 1};
    EXPECT_FALSE(mods_inflate_build_table(over, 3, &t));
    // A table without any code is refused here, although a block of literals whose distance
    // lengths are all zero still decodes in a later test.
    const uint8_t zeros[] = {0, 0, 0, 0};
    EXPECT_FALSE(mods_inflate_build_table(zeros, 4, &t));
    // The longest code allowed has 15 bits.
    const uint8_t too_long[] = {16, 1};
    EXPECT_FALSE(mods_inflate_build_table(too_long, 2, &t));
    // At 9 bits, 289 codes would fit into the 512 available, so this fails for the number of
    // symbols alone. The next case takes both limits at once, 288 symbols of 15 bits, and passes.
    std::vector<uint8_t> many(289, 9);
    EXPECT_FALSE(mods_inflate_build_table(many.data(), many.size(), &t));
    std::vector<uint8_t> fifteen(288, 15);
    EXPECT_TRUE(mods_inflate_build_table(fifteen.data(), fifteen.size(), &t));
}

TEST(ModsInflate, MatchesZlibOnEveryLevelAndStrategy) {
    std::string missing = mods_test_python_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    TempDir dir;
    std::string out;
    ASSERT_EQ(mods_test_run({TESSERA_PYTHON, mods_test_script("deflate_cases.py"), dir.path}, &out), 0);
    std::string index = mods_test_read(dir.file("index.txt"));
    int cases = 0;
    size_t start = 0;
    // The index holds one case name per line. The loop relies on a newline after every name, the
    // last one included, to move start past the end.
    while (start < index.size()) {
        size_t end = index.find('\n', start);
        std::string name = index.substr(start, end - start);
        start = end + 1;
        std::string raw = mods_test_read(dir.file((name + ".raw").c_str()));
        std::string deflated = mods_test_read(dir.file((name + ".deflate").c_str()));
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(mods_inflate((const uint8_t*)deflated.data(), deflated.size(), raw.size(), &decoded))
            << name;
        EXPECT_TRUE(text_of(decoded) == raw) << name;
        // An empty case is left out because one less than a size of 0 would wrap to a huge number.
        if (!raw.empty()) {
            EXPECT_FALSE(mods_inflate((const uint8_t*)deflated.data(), deflated.size(), raw.size() - 1,
                                      &decoded))
                << name << " decoded past its expected size";
        }
        // A stream that ends one byte before the expected size is an error too, so the size has to
        // match exactly.
        EXPECT_FALSE(mods_inflate((const uint8_t*)deflated.data(), deflated.size(), raw.size() + 1, &decoded))
            << name << " decoded short";
        ++cases;
    }
    // Keeps the test from passing on an empty or very short index.
    EXPECT_GT(cases, 100);
}

TEST(ModsInflate, StoredAndFixedBlocks) {
    std::vector<uint8_t> out;
    // Stored, not final, then fixed and final; trailing bytes are ignored.
    BitWriter w;
    w.put(0, 1);
    w.put(0, 2);
    // A stored block starts on a byte boundary, so whole bytes are appended after its three header
    // bits. They hold the length 3, its complement 0xFFFC, both low byte first, and the data.
    w.bytes.insert(w.bytes.end(), {3, 0, 0xFC, 0xFF, 'a', 'b', 'c'});
    // The appended bytes are full, so the next bit has to open a new one instead of changing the
    // letter c.
    w.used = 8;
    w.put(1, 1);
    w.put(1, 2);
    fixed_literal(w, 'd');
    fixed_literal(w, 257);  // length 3
    w.code(3, 5);           // distance 4
    fixed_literal(w, 256);
    w.bytes.push_back(0xEE);
    // At the copy the output is abcd. Going back 4 bytes reaches the a from the stored block, so
    // copies may cross a block boundary, and 3 more bytes make 7.
    ASSERT_TRUE(inflate(w.bytes, 7, &out));
    EXPECT_EQ(text_of(out), "abcdabc");

    // A copy that overlaps what it writes repeats the last byte.
    BitWriter run = fixed_block("z");
    fixed_literal(run, 285);  // length 258
    run.code(0, 5);           // distance 1
    fixed_literal(run, 256);
    ASSERT_TRUE(inflate(run.bytes, 259, &out));
    EXPECT_EQ(text_of(out), std::string(259, 'z'));
}

TEST(ModsInflate, InvalidStreamsFail) {
    struct Row {
        const char* what;
        std::vector<uint8_t> stream;
        size_t expected;
    };
    std::vector<Row> rows;
    // The byte 0x07 sets the final bit and both type bits, which gives type 3.
    rows.push_back({"block type 3", {0x07}, 0});
    rows.push_back({"stored length and complement disagree", {0x01, 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'}, 5});
    rows.push_back({"stored block cut short", {0x01, 5, 0, 0xFA, 0xFF, 'a', 'b'}, 5});
    rows.push_back({"stored block past the expected size", {0x01, 3, 0, 0xFC, 0xFF, 'a', 'b', 'c'}, 2});
    rows.push_back({"no final block", {0x00, 0, 0, 0xFF, 0xFF}, 0});
    rows.push_back({"empty input", {}, 0});
    {
        BitWriter w = fixed_block("");
        // The fixed code has bit patterns for 286 and 287, but they stand for no length, so the
        // decoder has to refuse them after decoding them.
        fixed_literal(w, 286);
        rows.push_back({"literal/length symbol 286", w.bytes, 0});
        BitWriter v = fixed_block("");
        fixed_literal(v, 287);
        rows.push_back({"literal/length symbol 287", v.bytes, 0});
    }
    // Five bits can express the distance codes 30 and 31, but neither has a meaning. The expected
    // size of 5 fits 2 literals and a copy of 3, so the size cannot be the reason for the failure.
    for (int d : {30, 31}) {
        BitWriter w = fixed_block("ab");
        fixed_literal(w, 257);
        w.code(d, 5);
        fixed_literal(w, 256);
        rows.push_back({d == 30 ? "distance symbol 30" : "distance symbol 31", w.bytes, 5});
    }
    {
        BitWriter w = fixed_block("a");
        fixed_literal(w, 257);
        w.code(1, 5);  // distance 2, one byte written
        fixed_literal(w, 256);
        rows.push_back({"distance too far back", w.bytes, 4});
    }
    {
        BitWriter w = fixed_block("abc");
        fixed_literal(w, 256);
        // The same valid three-byte stream is used twice, once with too little room and once with
        // too much.
        rows.push_back({"literal past the expected size", w.bytes, 2});
        rows.push_back({"fewer bytes than expected", w.bytes, 4});
    }
    {
        // Over-subscribed code-length code: four symbols of one bit.
        BitWriter w;
        w.put(1, 1);
        w.put(2, 2);
        w.put(0, 5);
        w.put(0, 5);
        w.put(0, 4);
        for (int i = 0; i < 4; ++i) w.put(1, 3);
        // These spare bits keep the reader from running out of input, so the bad code itself has
        // to cause the failure.
        w.put(0, 8);
        rows.push_back({"over-subscribed code-length code", w.bytes, 0});
    }
    {
        // Three one-bit codes are one too many, since only 0 and 1 exist.
        std::vector<int> lit = lengths_with(257, {{'a', 1}, {'b', 1}, {256, 1}});
        lit.push_back(0);
        BitWriter w = dynamic_header(257, 1, plain_lengths(lit));
        w.put(0, 8);
        rows.push_back({"over-subscribed literal/length code", w.bytes, 1});
    }
    {
        // Code 16 repeats the length before it, and at the first position there is none.
        std::vector<LengthItem> items = {{16, 2, 0}};
        BitWriter w = dynamic_header(257, 1, items);
        w.put(0, 16);
        rows.push_back({"repeat code 16 at the first length", w.bytes, 0});
    }
    {
        // 258 lengths: 257 plain, then 3 zeros where one is left.
        std::vector<int> lit = lengths_with(257, {{'a', 1}, {256, 1}});
        std::vector<LengthItem> items = plain_lengths(lit);
        items.push_back({17, 3, 0});
        BitWriter w = dynamic_header(257, 1, items);
        w.put(0, 16);
        rows.push_back({"repeat past the last length", w.bytes, 0});
    }
    {
        // Every distance length zero, then a length symbol.
        std::vector<int> lit = lengths_with(257, {{'a', 1}, {256, 2}});
        // The codes become 0 for a, 10 for symbol 256 and 11 for symbol 257. That is why the
        // stream below writes 0 in one bit and then 3 in two.
        lit.push_back(2);  // 257
        lit.push_back(0);  // the one distance length
        BitWriter w = dynamic_header(258, 1, plain_lengths(lit));
        w.code(0, 1);  // 'a'
        w.code(3, 2);  // 257: needs a distance
        w.put(0, 8);
        rows.push_back({"distance symbol without distance codes", w.bytes, 4});
    }
    {
        // HLIT of 31 gives 288 lengths; 286 stays refused when decoded.
        std::vector<int> lit = lengths_with(288, {{'a', 1}, {286, 1}});
        // The one distance length. Symbol a gets the code 0 and 286 the code 1, so the single bit
        // written next selects 286.
        lit.push_back(1);
        BitWriter w = dynamic_header(288, 1, plain_lengths(lit));
        w.code(1, 1);
        rows.push_back({"dynamic symbol 286", w.bytes, 0});
    }
    for (const Row& r : rows) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(inflate(r.stream, r.expected, &out)) << r.what;
        // Even a failed call must not have written more than the expected number of bytes.
        EXPECT_LE(out.size(), r.expected) << r.what;
    }
}

TEST(ModsInflate, DistanceCodesMayAllBeZeroInALiteralBlock) {
    // The only two codes are 0 for a and 1 for the end of the block, so the three bits below give
    // a, a and end.
    std::vector<int> lengths = lengths_with(257, {{'a', 1}, {256, 1}});
    lengths.push_back(0);
    BitWriter w = dynamic_header(257, 1, plain_lengths(lengths));
    w.code(0, 1);
    w.code(0, 1);
    w.code(1, 1);
    std::vector<uint8_t> out;
    ASSERT_TRUE(inflate(w.bytes, 2, &out));
    EXPECT_EQ(text_of(out), "aa");

    // The same lengths given through the repeat codes.
    std::vector<LengthItem> items = {{18, 7, 97 - 11}, {1, 0, 0},  {18, 7, 138 - 11}, {17, 3, 7},
                                     {17, 3, 7},        {1, 0, 0},  {0, 0, 0}};
    // The items add up to the same 258 lengths: 97 zeros, a 1 for the letter a, then 138 + 10 + 10
    // zeros up to symbol 255, a 1 for symbol 256 and a 0 for the distance.
    BitWriter r = dynamic_header(257, 1, items);
    r.code(0, 1);
    r.code(1, 1);
    ASSERT_TRUE(inflate(r.bytes, 1, &out));
    EXPECT_EQ(text_of(out), "a");
}

TEST(ModsInflate, EveryTruncationFails) {
    BitWriter w = fixed_block("hello, ");
    fixed_literal(w, 261);  // length 7
    w.code(5, 5);           // distances 7-8, one extra bit
    // The extra bit 0 picks distance 7 from the pair. That is the whole text so far, so the copy
    // repeats all of it: 7 + 7 + 1 = 15 bytes.
    w.put(0, 1);
    fixed_literal(w, '!');
    fixed_literal(w, 256);
    std::vector<uint8_t> out;
    ASSERT_TRUE(inflate(w.bytes, 15, &out));
    EXPECT_EQ(text_of(out), "hello, hello, !");
    // The stream has 87 bits in 11 bytes, and the last byte holds just the end-of-block code. The
    // cut to 10 bytes therefore contains all 15 output bytes and must still fail, because the
    // block never ends.
    for (size_t n = 0; n < w.bytes.size(); ++n) {
        std::vector<uint8_t> cut(w.bytes.begin(), w.bytes.begin() + n);
        EXPECT_FALSE(inflate(cut, 15, &out)) << n;
    }
}

}  // namespace
