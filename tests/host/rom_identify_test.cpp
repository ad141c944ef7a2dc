/*
 * Checks how an image is recognised from its bytes: the digests, the rows of a dump table they
 * match, the verdict with its message, and the archive signatures, checksum and header behind that
 * message. A verdict of 0 means accepted, 1 another known dump, 2 unknown, 3 an archive and 4
 * empty. Most images are built in memory and their digests computed first, so tables and expected
 * texts can be put together from them; one test reads real test ROMs and is skipped without them.
 */
#include "host/rom_identify.h"
#include "runtime/common/hashes.h"
#include "tests/host/rom_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Owns copies of the three texts. The tables below keep bare pointers into them, so a Digests must
// outlive the table made from it.
struct Digests {
    std::string sha256, sha1, crc32;
};

// The digests are filled in even with no table and nothing expected, which makes this call a plain
// hash of the image as rom_identify sees it, after a copier header has been dropped.
Digests digests_of(const std::vector<uint8_t>& image) {
    RomIdentity id;
    rom_identify(image.data(), image.size(), nullptr, 0, nullptr, nullptr, nullptr, &id, nullptr, 0);
    return {id.sha256_hex, id.sha1_hex, id.crc32_hex};
}

const std::string kOtherSha(64, 'a');

}  // namespace

TEST(RomIdentify, KnownDumpMatchingRules) {
    const char* s256 = "00ff";
    const char* s1 = "11ee";
    const char* crc = "ABCD0123";
    struct Case {
        KnownDump row;
        bool match;
    };
    const Case cases[] = {
        {{"a", "00FF", nullptr, nullptr, nullptr}, true},   // case ignored
        {{"b", nullptr, "11ee", "", nullptr}, true},        // empty counts as not given
        {{"c", nullptr, nullptr, "abcd0123", nullptr}, true},
        {{"d", "00ff", "11ee", "FFFFFFFF", nullptr}, false},  // every given digest must agree
        {{"e", nullptr, nullptr, nullptr, nullptr}, false},   // a row that gives none never matches
        {{"f", "", "", "", nullptr}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(rom_known_dump_matches(&c.row, s256, s1, crc), c.match) << c.row.name;
    // The row asks for a SHA-1 and the image's is not given, so the row cannot match, even though
    // the other two digests are there.
    KnownDump row = {"g", nullptr, "11ee", nullptr, nullptr};
    EXPECT_FALSE(rom_known_dump_matches(&row, s256, nullptr, crc));
    const KnownDump table[] = {{"x", "AA", nullptr, nullptr, nullptr}, {"y", "bb", nullptr, nullptr, nullptr}};
    // Returns the index of the row, ignoring letter case, or -1. A null table gives -1 whatever
    // count comes with it.
    EXPECT_EQ(rom_find_known_dump(table, 2, "BB"), 1);
    EXPECT_EQ(rom_find_known_dump(table, 2, "cc"), -1);
    EXPECT_EQ(rom_find_known_dump(nullptr, 2, "aa"), -1);
}

TEST(RomIdentify, CopierHeaderIsDroppedOnlyAtSizeMod1024Of512) {
    constexpr size_t kSize = 2 << 20;
    std::vector<uint8_t> rom = make_lorom(kSize, "HEADERED", 1, 0);
    // The 512 bytes in front are not zero, so hashing them along would show in both digests. The
    // size is 2097152 + 512 = 2097664, which leaves 512 when divided by 1024.
    std::vector<uint8_t> headered(512 + kSize, 0x55);
    std::memcpy(headered.data() + 512, rom.data(), kSize);
    ASSERT_EQ(headered.size(), 2097664u);
    Digests plain = digests_of(rom), trimmed = digests_of(headered);
    EXPECT_EQ(trimmed.sha256, plain.sha256);
    EXPECT_EQ(trimmed.crc32, plain.crc32);
    uint8_t raw[32];
    char hex[65];
    // Hashes the image a second time without rom_identify; otherwise two equally wrong digests
    // would pass as equal.
    sha256_digest(rom.data(), rom.size(), raw);
    hex_lower(raw, 32, hex);
    EXPECT_EQ(plain.sha256, hex) << "a 2 MiB image is hashed whole";
    EXPECT_EQ(plain.crc32.size(), 8u);
    EXPECT_EQ(plain.crc32, [&] {
        char b[9];
        std::snprintf(b, sizeof(b), "%08X", crc32_compute(rom.data(), rom.size()));
        return std::string(b);
    }());
}

TEST(RomIdentify, VerdictsAndMessages) {
    std::vector<uint8_t> rom = make_lorom(0x8000, "SOME GAME", 1, 2);
    Digests d = digests_of(rom);
    const std::string expected(64, 'e');
    // The image under test is the row for Japan, while most cases expect the one for the USA,
    // which no image here hashes to.
    const KnownDump table[] = {
        {"Game (Japan)", d.sha256.c_str(), nullptr, nullptr, "The Japanese release."},
        {"Game (USA)", expected.c_str(), nullptr, nullptr, nullptr},
    };
    struct Case {
        const char* label;
        const std::vector<uint8_t>* image;
        int count;
        const char* expected_sha;
        const char* game;
        int32_t verdict;
        int32_t dump_index;
        std::string text;
    };
    std::vector<uint8_t> unknown = rom;
    // Changing one bit alters every digest, so no row matches any more, and shifts the sum of the
    // bytes by one, so the header's checksum is off as well.
    unknown[0] ^= 1;  // now the checksum no longer matches either
    Digests du = digests_of(unknown);
    const std::string label = "Game (USA) (SHA-256 " + expected + ")";
    // With no expected digest even an unknown image is accepted, with -1 as its row. The last case
    // passes only the first row of the table, so the expected dump has no name to show and the
    // message falls back to "the original ROM".
    const Case cases[] = {
        {"expected dump", &rom, 2, d.sha256.c_str(), "Game", 0, 0, ""},
        {"no expectation", &unknown, 2, nullptr, "Game", 0, -1, ""},
        {"other known dump", &rom, 2, expected.c_str(), "Game", 1, 0,
         "This is Game (Japan). Game needs " + label + ". The Japanese release. Pick the USA file."},
        {"other known dump, no name", &rom, 2, expected.c_str(), nullptr, 1, 0,
         "Wrong ROM: this is Game (Japan). Select " + label + "."},
        {"unknown", &unknown, 2, expected.c_str(), "Game", 2, -1,
         "Its header reads \"SOME GAME\" v1.2 (North America), but its checksum no longer matches, so it has been "
         "patched or is a bad dump. This file does not match any known dump (its SHA-256 is " +
             du.sha256 + "). It may be another revision or region, a hack, a translation or a bad dump. Game needs " +
             label + ". Pick the USA file."},
        {"unknown, no name", &unknown, 2, expected.c_str(), nullptr, 2, -1,
         "Not a known dump (header \"SOME GAME\" v1.2, North America, checksum mismatch). Select " + label + "."},
        {"unknown, expected not in table", &unknown, 1, expected.c_str(), nullptr, 2, -1,
         "Not a known dump (header \"SOME GAME\" v1.2, North America, checksum mismatch). Select the original ROM "
         "(SHA-256 " + expected + ")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RomIdentity id;
        char text[1536];
        int32_t v = rom_identify(c.image->data(), c.image->size(), table, c.count, c.expected_sha, c.game,
                                 "Pick the USA file.", &id, text, sizeof(text));
        EXPECT_EQ(v, c.verdict);
        EXPECT_EQ(id.verdict, c.verdict);
        EXPECT_EQ(id.dump_index, c.dump_index);
        EXPECT_EQ(std::string(text), c.text);
    }
    char text[64];
    // No data gives 4 before any table or digest matters, and a null identity is allowed. The
    // second call has a valid pointer and a size of 0, which counts as empty just the same.
    EXPECT_EQ(rom_identify(nullptr, 0, table, 2, expected.c_str(), "Game", nullptr, nullptr, text, sizeof(text)), 4);
    EXPECT_STREQ(text, "This file is empty.");
    EXPECT_EQ(rom_identify(rom.data(), 0, table, 2, expected.c_str(), nullptr, nullptr, nullptr, text, sizeof(text)), 4);
    EXPECT_STREQ(text, "Cannot read this file (it is empty).");
}

// All three rows describe the same image, each by a different digest. If one of them carries the
// expected SHA-256 it is chosen, here row 2 with verdict 0; if none does, the first match stands,
// here row 0 with verdict 1.
TEST(RomIdentify, LaterMatchCarryingTheExpectedDigestWins) {
    std::vector<uint8_t> rom = make_lorom(0x8000, "TWICE", 1, 0);
    Digests d = digests_of(rom);
    const KnownDump table[] = {
        {"by crc", nullptr, nullptr, d.crc32.c_str(), nullptr},
        {"by sha1", nullptr, d.sha1.c_str(), nullptr, nullptr},
        {"the dump", d.sha256.c_str(), nullptr, nullptr, nullptr},
    };
    RomIdentity id;
    EXPECT_EQ(rom_identify(rom.data(), rom.size(), table, 3, d.sha256.c_str(), "G", nullptr, &id, nullptr, 0), 0);
    EXPECT_EQ(id.dump_index, 2);
    EXPECT_EQ(rom_identify(rom.data(), rom.size(), table, 3, kOtherSha.c_str(), "G", nullptr, &id, nullptr, 0), 1);
    EXPECT_EQ(id.dump_index, 0);
}

TEST(RomIdentify, ArchiveSignatures) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* kind;
    };
    // A signature has to be complete and at the very start: three of the four ZIP bytes or one of
    // the two for gzip are not enough. Such an image is merely unknown, with verdict 2.
    const Case cases[] = {
        {{'P', 'K', 3, 4, 0}, "ZIP"},         {{'P', 'K', 5, 6}, "ZIP"},  {{'P', 'K', 7, 8}, "ZIP"},
        {{'P', 'K', 3}, nullptr},             {{'P', 'K', 1, 2}, nullptr},
        {{0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, "7-Zip"},
        {{'R', 'a', 'r', '!', 0x1A, 0x07}, "RAR"}, {{0x1F, 0x8B}, "gzip"}, {{0x1F}, nullptr},
    };
    for (const Case& c : cases) {
        RomIdentity id;
        char text[256];
        int32_t v = rom_identify(c.bytes.data(), c.bytes.size(), nullptr, 0, kOtherSha.c_str(), "Game", nullptr, &id,
                                 text, sizeof(text));
        EXPECT_EQ(v, c.kind ? 3 : 2) << c.bytes.size();
        EXPECT_STREQ(id.archive_kind ? id.archive_kind : "", c.kind ? c.kind : "");
        if (c.kind) {
            EXPECT_EQ(std::string(text), std::string("This is a ") + c.kind +
                                             " archive, not a ROM. Extract it first, then select the .sfc or .smc "
                                             "file that was inside.");
        }
    }
    // An archive whose digests match a known row is that dump, not an archive.
    std::vector<uint8_t> zip = {'P', 'K', 3, 4, 9, 9, 9};
    Digests d = digests_of(zip);
    const KnownDump table[] = {{"Zipped dump", d.sha256.c_str(), nullptr, nullptr, nullptr}};
    RomIdentity id;
    char text[512];
    // The table is consulted before the signature, so the verdict is 1 and not 3, and no kind of
    // archive is reported.
    EXPECT_EQ(rom_identify(zip.data(), zip.size(), table, 1, kOtherSha.c_str(), nullptr, nullptr, &id, text,
                           sizeof(text)),
              1);
    EXPECT_EQ(id.archive_kind, nullptr);
}

TEST(RomIdentify, ChecksumMirrorsTheRemainder) {
    std::vector<uint8_t> rom(3 << 20);
    for (size_t i = 0; i < rom.size(); i++) rom[i] = (uint8_t)(i >> 12);
    uint32_t first = 0, last = 0;
    for (size_t i = 0; i < (2u << 20); i++) first += rom[i];
    for (size_t i = 2u << 20; i < rom.size(); i++) last += rom[i];
    // 3 MiB is made up of 2 MiB, the largest power of two that fits, and 1 MiB left over. The rest
    // is counted twice to fill another 2 MiB, and only the low 16 bits of the sum are kept.
    EXPECT_EQ(rom_checksum(rom.data(), rom.size()), (uint16_t)(first + 2 * last));
    const uint8_t one = 7;
    // A single byte is itself a power of two, so there is no remainder to repeat.
    EXPECT_EQ(rom_checksum(&one, 1), 7);
    // A remainder that does not divide the power of two: its start counts
    // once more after the whole copies.
    for (size_t size : {32768u + 3u, 65536u + 1000u, 98304u + 7u}) {
        std::vector<uint8_t> odd(size);
        for (size_t i = 0; i < size; i++) odd[i] = (uint8_t)(i * 37 + (i >> 9));
        // Becomes the largest power of two within the size, for example 32768 for 32771, which
        // leaves a remainder of 3 bytes.
        size_t p = 1;
        while (p * 2 <= size) p *= 2;
        uint32_t sum = 0;
        // Each step adds one byte of the first part and one of the remainder, starting the
        // remainder over whenever it runs out. With 3 bytes left over, 32768 steps make 10922
        // whole copies and then the first two bytes once more. The size must not be a power of
        // two, or the modulus would be 0.
        for (size_t i = 0; i < p; i++) sum += odd[i] + odd[p + i % (size - p)];
        EXPECT_EQ(rom_checksum(odd.data(), size), (uint16_t)sum) << size;
    }
}

TEST(RomIdentify, HeaderScores) {
    std::vector<uint8_t> rom = make_lorom(0x10000, "GOOD TITLE", 0, 1);
    EXPECT_EQ(rom_header_score(rom.data(), rom.size(), 0x7FC0), 6 + 2 + 1);
    // The offset lies far beyond the 0x10000 bytes of the image, which gives -1 and no read.
    EXPECT_EQ(rom_header_score(rom.data(), rom.size(), 0x40FFC0), -1);
    // A valid complement, a map byte that does not fit, a title of control characters.
    uint8_t* h = rom.data() + 0x7FC0;
    for (int i = 0; i < 21; i++) h[i] = 1;
    // The map byte comes right after the 21 bytes of the title. The checksum and its complement
    // are left alone, so that pair still earns its part of the score.
    h[21] = 0x21;
    int32_t score = rom_header_score(rom.data(), rom.size(), 0x7FC0);
    EXPECT_TRUE(score == 4 || score == 5) << score;
    // Starts out non-empty, so that the last check shows the refusal clearing the buffer.
    char text[128] = "x";
    EXPECT_FALSE(rom_header_text(rom.data(), rom.size(), false, text, sizeof(text)));
    EXPECT_STREQ(text, "");
}

// The short form is the part that rom_identify puts in brackets when it has no game name. The
// checksum column is the sum computed over the file, not the value stored in its header, which is
// why a ROM with a mismatch has one too.
TEST(RomIdentify, HeaderTextOfLoRomAndHiRomTestRoms) {
    struct Case {
        const char* file;
        bool short_form;
        const char* text;
        uint16_t checksum;
    };
    const Case cases[] = {
        {"peterlemon/misc/ControllerLatency.sfc", false, "Its header reads \"CONTROLLER LATENCY\" v1.0 (Japan).",
         0x8EA7},
        {"ppu-misc/SplitScreen.sfc", true, "header \"TO THE 65816 ON FIRE!\" v1.0, Japan", 0x3CBB},
        {"muldiv/mul_behavior.smc", true, "header \"MUL_BEHAVIOR\" v1.0, Japan, checksum mismatch", 0xA25A},
        {"muldiv/mul_behavior.smc", false,
         "Its header reads \"MUL_BEHAVIOR\" v1.0 (Japan), but its checksum no longer matches, so it has been patched "
         "or is a bad dump.",
         0xA25A},
    };
    for (const Case& c : cases) {
        std::string path = test_roms_dir() + "/" + c.file;
        std::vector<uint8_t> rom = read_bytes(path);
        // Ends the whole test at the first file that is absent, not just its case.
        if (rom.empty()) GTEST_SKIP() << "test ROM not found: " << path;
        char text[320];
        ASSERT_TRUE(rom_header_text(rom.data(), rom.size(), c.short_form, text, sizeof(text))) << c.file;
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(rom_checksum(rom.data(), rom.size()), c.checksum) << c.file;
    }
}

// The return value is the length of the text now in the buffer, not the length it would have
// needed, as snprintf gives. "abc" and "defghij" make 10 characters, of which 7 fit before the
// terminator; appending to the full buffer changes nothing and returns 7 again.
TEST(RomIdentify, AppendfKeepsWithinTheBuffer) {
    char buf[8] = "abc";
    EXPECT_EQ(host_buf_appendf(buf, sizeof(buf), "%s", "defghij"), 7);
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_EQ(host_buf_appendf(buf, sizeof(buf), "%s", "x"), 7);
    EXPECT_STREQ(buf, "abcdefg");
}
