// ROM loading: header scores and the choice among candidates, type
// detection with its refusals, mirroring, save-RAM sizing, the sound-driver
// patch and the ROM identity, and the real test ROMs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/machine_fixture.h"
#include "runtime/common/hashes.h"
#include "runtime/machine/bus.h"
#include "runtime/machine/rom_load.h"

namespace {

// One row of the score table: the header to build, the size to report and the score that must come
// out.
struct ScoreCase {
    const char* what;
    TestHeader header;
    uint32_t size;  // the file size the scorer is told
    int expected;
};

// Starts from the default header, lets the lambda change the fields a row is about, and returns
// the copy. The parameter is a plain function pointer, so the lambdas cannot capture.
TestHeader with(void (*edit)(TestHeader&)) {
    TestHeader h;
    edit(h);
    return h;
}

TEST(RomHeaderScore, EachFieldAddsOrCosts) {
    // The first row is the base, and each other row differs from it in one respect, so the drop is
    // the price of that field: 47 to 33 is 14 for a bad checksum, 47 to 19 is 28 for a reset
    // vector below $8000. Neighbouring rows mark the limits, such as region $14, which costs
    // nothing, and $15, which costs 7.
    const ScoreCase cases[] = {
        {"clean header", TestHeader(), 0x8000, 47},
        {"FastROM speed", with([](TestHeader& h) { h.map_byte = 0x30; }), 0x8000, 47},
        {"speed 4", with([](TestHeader& h) { h.map_byte = 0x40; }), 0x8000, 38},
        {"map 5", with([](TestHeader& h) { h.map_byte = 0x25; }), 0x8000, 47},
        {"map 6", with([](TestHeader& h) { h.map_byte = 0x26; }), 0x8000, 40},
        {"coprocessor 6", with([](TestHeader& h) { h.type_byte = 0x60; }), 0x8000, 40},
        {"coprocessor 14", with([](TestHeader& h) { h.type_byte = 0xE0; }), 0x8000, 47},
        {"chips 7", with([](TestHeader& h) { h.type_byte = 0x07; }), 0x8000, 40},
        {"chips 10", with([](TestHeader& h) { h.type_byte = 0x0A; }), 0x8000, 47},
        {"region $14", with([](TestHeader& h) { h.region = 0x14; }), 0x8000, 47},
        {"region $15", with([](TestHeader& h) { h.region = 0x15; }), 0x8000, 40},
        {"bad checksum", with([](TestHeader& h) { h.good_checksum = false; }), 0x8000, 33},
        {"vector below $8000", with([](TestHeader& h) { h.reset = 0x1234; }), 0x8000, 19},
        {"opcode JMP", with([](TestHeader& h) { h.first_opcode = 0x4C; }), 0x8000, 44},
        {"opcode STZ", with([](TestHeader& h) { h.first_opcode = 0x9C; }), 0x8000, 44},
        {"opcode CLC", with([](TestHeader& h) { h.first_opcode = 0x18; }), 0x8000, 47},
        {"opcode BRK", with([](TestHeader& h) { h.first_opcode = 0x00; }), 0x8000, 35},
        {"opcode STP", with([](TestHeader& h) { h.first_opcode = 0xDB; }), 0x8000, 35},
        {"opcode NOP", with([](TestHeader& h) { h.first_opcode = 0xEA; }), 0x8000, 41},
        // The opcode lies past the data: -14, and it counts as $FF (-6).
        {"opcode past the end", with([](TestHeader& h) { h.reset = 0xF000; }), 0x7000, 21},
    };
    for (const ScoreCase& c : cases) {
        std::vector<uint8_t> image = make_test_rom(0x8000, c.header);
        RomHeader parsed;
        rom_parse_header(image.data(), 0x8000, 0x7FC0, &parsed);
        // The buffer is 0x8000 bytes long in each row; c.size is only what the scorer is told, so
        // a too-short file can be tested without reading outside the buffer.
        EXPECT_EQ(snes_score_header(&parsed, image.data(), c.size, 0x7FC0), c.expected) << c.what;
    }
}

TEST(RomHeaderScore, ParsesFieldsAndSizeCodesInUnsigned32Bits) {
    TestHeader h;
    // The literal is split after \x7F because C is a hex digit and would otherwise be taken into
    // the escape.
    h.name = "NAME\x01WITH\x7F" "CONTROLS";
    h.ram_code = 0x16;  // 1024 << 22 leaves 32 bits: 0
    h.rom_code = 0x2A;  // & 31 = 10
    h.region = 0x11;
    std::vector<uint8_t> image = make_test_rom(0x8000, h);
    RomHeader parsed;
    rom_parse_header(image.data(), 0x8000, 0x7FC0, &parsed);
    // Unprintable bytes become dots, the unused end of the field included, which fills the name to
    // its 21 characters.
    EXPECT_STREQ(parsed.name, "NAME.WITH.CONTROLS...");
    EXPECT_EQ(parsed.ram_bytes, 0u);
    EXPECT_EQ(parsed.rom_bytes, 1024u << 10);
    // Region $11 counts as PAL.
    EXPECT_EQ(parsed.pal, 1);
    EXPECT_EQ(parsed.kind, 1);
    // Follows from where the header was found, $7FC0, not from the map byte.
    EXPECT_EQ(parsed.position_type, kCartLorom);

    // This value in the developer byte tells the parser that the 16 bytes before the header are in
    // use; kind then changes from 1 to 3 and the fields below are read.
    image[0x7FC0 + 0x1A] = 0x33;  // extended header
    image[0x7FC0 - 0x03] = 0x06;  // ex-RAM 64 KB
    image[0x7FC0 - 0x01] = 0x10;
    // The first two characters are the maker code and the next four the game code.
    memcpy(&image[0x7FC0 - 0x10], "01ABCD", 6);
    rom_parse_header(image.data(), 0x8000, 0x7FC0, &parsed);
    EXPECT_EQ(parsed.kind, 3);
    // The size code works as for ordinary RAM: 1024 << 6 = 65536.
    EXPECT_EQ(parsed.exram_bytes, 65536u);
    EXPECT_EQ(parsed.subtype, 0x10);
    EXPECT_STREQ(parsed.maker_code, "01");
    EXPECT_STREQ(parsed.game_code, "ABCD");
}

TEST(RomHeaderChoice, TiesKeepTheEarlierCandidateAndLaterOnesMustBeatZero) {
    struct Case {
        const char* what;
        bool low_good, high_good;
        TestHeader high;
        uint32_t expected;
    };
    TestHeader worse;
    // JMP as the first opcode scores 44 against the clean header's 47, enough to lose without
    // being invalid.
    worse.first_opcode = 0x4C;
    TestHeader hirom;
    hirom.map_byte = 0x21;
    const Case cases[] = {
        {"equal scores", true, true, TestHeader(), 0x7FC0},
        {"$FFC0 lower", true, true, worse, 0x7FC0},
        {"only $FFC0 valid", false, true, hirom, 0xFFC0},
        {"all negative", false, false, TestHeader(), 0x7FC0},
    };
    for (const Case& c : cases) {
        // Filled with $FF so that a place without a test header scores below zero and cannot win
        // by accident.
        std::vector<uint8_t> image(0x10000, 0xFF);
        if (c.low_good) put_test_header(image, 0x7FC0, TestHeader());
        if (c.high_good) put_test_header(image, 0xFFC0, c.high);
        RomHeader chosen;
        EXPECT_EQ(rom_choose_header(image.data(), (uint32_t)image.size(), &chosen), c.expected) << c.what;
    }
}

TEST(RomHeaderChoice, ACandidateScoringZeroOrLessNeverReplacesANegativeFirst) {
    std::vector<uint8_t> image(0x10000, 0xFF);  // every candidate scores -9
    RomHeader chosen;
    // With no plausible header anywhere, the choice still returns the first candidate instead of
    // reporting a failure. The negative score is how a caller can tell.
    EXPECT_EQ(rom_choose_header(image.data(), 0x10000, &chosen), 0x7FC0u);
    EXPECT_LT(chosen.score, 0);
}

TEST(RomLoad, CopierHeaderIsDropped) {
    // 0x8200 is a 32 KB ROM with 512 extra bytes in front. Offsets in the file are therefore 0x200
    // higher than in the ROM: the header at 0x7FC0 goes to 0x81C0.
    std::vector<uint8_t> image(0x8200, 0xFF);
    std::fill(image.begin(), image.begin() + 512, 0x00);
    put_test_header(image, 0x81C0, TestHeader());
    image[512] = 0x78;
    // A marker at ROM offset 1. It appears in rom[1] after the load only if exactly 512 bytes were
    // removed.
    image[513] = 0xA5;
    TestMachine m;
    ASSERT_TRUE(snes_load(&m.snes, image.data(), (int32_t)image.size()));
    EXPECT_EQ(m.snes.cart->cartType, kCartLorom);
    EXPECT_EQ(m.snes.cart->file_size, 0x8000u);
    EXPECT_EQ(m.snes.cart->rom_size, 0x8000u);
    EXPECT_EQ(m.snes.cart->rom[1], 0xA5);
}

// STAT78's region comes from the cartridge as well as from the picture
// unit's own flag, which the title clears before every frame: a PAL game
// must read PAL after its first frame too, and after a reset.
TEST(RomLoad, StatusRegisterReadsTheHeadersRegionOnceTheHostFlagIsCleared) {
    struct Case {
        uint8_t region;  // header byte $19
        uint8_t stat78;  // bits 0-4 of $213F
    };
    // Region codes $02 to $0C and $11 are PAL, which sets bit 4: 0x13 instead of 0x03. The rows on
    // either side of each range are NTSC and guard its limits.
    const Case cases[] = {{0x00, 0x03}, {0x01, 0x03}, {0x02, 0x13}, {0x0C, 0x13},
                          {0x0D, 0x03}, {0x11, 0x13}, {0x12, 0x03}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "region $" << std::hex << (int)c.region);
        TestHeader h;
        h.region = c.region;
        std::vector<uint8_t> image = make_test_rom(0x8000, h);
        TestMachine m;
        ASSERT_TRUE(snes_load(&m.snes, image.data(), (int32_t)image.size()));
        EXPECT_EQ(snes_read(&m.snes, 0x00213F) & 0x1F, c.stat78) << "as loaded";
        ppu_set_pal_flag(m.snes.ppu, 0);  // the title's hook, before every frame
        EXPECT_EQ(snes_read(&m.snes, 0x00213F) & 0x1F, c.stat78) << "with the picture unit's flag cleared";
        ppu_reset(m.snes.ppu);
        // Read through bank $80 this time, which reaches the same register as bank $00.
        EXPECT_EQ(snes_read(&m.snes, 0x80213F) & 0x1F, c.stat78) << "after a reset";
    }
}

TEST(RomLoad, RefusesShortImagesAndUnsupportedDspBoards) {
    TestMachine m;
    std::vector<uint8_t> small = make_test_rom(0x8000);
    testing::internal::CaptureStdout();
    // One byte below the minimum. The buffer itself is longer, so the refusal comes from the size
    // passed in.
    EXPECT_FALSE(snes_load(&m.snes, small.data(), 32767));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load rom: ROM too small (32767 bytes)\n");

    testing::internal::CaptureStdout();
    // 32768 bytes is the smallest image accepted. The loader's output is captured here just to
    // keep it out of the test log.
    EXPECT_TRUE(snes_load(&m.snes, small.data(), 32768));
    testing::internal::GetCapturedStdout();

    TestHeader dsp;
    // A DSP chip code at FastROM speed with the LoROM map, a combination that matches neither of
    // the two supported DSP-1 boards. The message must show both bytes in hex.
    dsp.map_byte = 0x30;
    dsp.type_byte = 0x05;
    std::vector<uint8_t> image = make_test_rom(0x8000, dsp);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(snes_load(&m.snes, image.data(), (int32_t)image.size()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed to load rom: unsupported NEC DSP board (map=30, cartridge type=05)\n");
}

// The fields are the already separated parts of a header, not its raw bytes. position_type is the
// type implied by the header's place, and an expected value of -1 means the board is refused.
struct TypeCase {
    const char* what;
    const char* name;
    uint8_t speed, map, coprocessor, chips, subtype, developer, position_type;
    int expected;
};

TEST(RomTypeDetection, EveryRowOfTheTable) {
    // The rows also fix the order of the tests. A known S-DD1 name wins even where the coprocessor
    // field says SuperFX. Coprocessor 4 needs developer $33 as well, and coprocessor 15 needs
    // sub-type $10 to be a CX4. When no rule applies, the type from the header's position stands,
    // as in the two plain rows.
    const TypeCase cases[] = {
        {"plain LoROM", "GAME", 2, 0, 0, 2, 0, 1, 1, kCartLorom},
        {"plain HiROM", "GAME", 3, 1, 0, 2, 0, 1, 2, kCartHirom},
        {"SuperFX", "GAME", 2, 0, 1, 5, 0, 1, 1, kCartSuperfx},
        {"SA-1", "GAME", 3, 3, 3, 5, 0, 1, 1, kCartSa1},
        {"CX4", "GAME", 2, 0, 15, 3, 0x10, 1, 1, kCartCx4},
        {"other custom chip keeps its place", "GAME", 3, 1, 15, 5, 0x02, 1, 2, kCartHirom},
        {"DSP-1 LoROM", "GAME", 2, 0, 0, 3, 0, 1, 1, kCartDsp1},
        {"DSP-1 HiROM kart", "SUPER MARIO KART     ", 3, 1, 0, 5, 0, 1, 2, kCartDsp1Hirom},
        {"other DSP board", "GAME", 3, 1, 0, 5, 0, 1, 2, -1},
        {"DSP with chips 3 at FastROM", "GAME", 3, 0, 0, 3, 0, 1, 1, -1},
        {"S-DD1 by header", "GAME", 2, 2, 4, 5, 0, 0x33, 1, kCartSdd1},
        {"coprocessor 4 without maker $33", "GAME", 2, 2, 4, 5, 0, 0x01, 1, kCartLorom},
        {"S-DD1 by name", "STAR OCEAN           ", 2, 0, 0, 2, 0, 1, 1, kCartSdd1},
        {"S-DD1 name beats SuperFX", "STREET FIGHTER ALPHA2", 2, 0, 1, 5, 0, 1, 1, kCartSdd1},
        {"S-DD1 name, ZERO2", "STREET FIGHTER ZERO2 ", 2, 0, 0, 2, 0, 1, 2, kCartSdd1},
    };
    for (const TypeCase& c : cases) {
        // Zeroed first, so fields the table does not name cannot influence the result.
        RomHeader h{};
        snprintf(h.name, sizeof h.name, "%s", c.name);
        h.speed = c.speed;
        h.map = c.map;
        h.coprocessor = c.coprocessor;
        h.chips = c.chips;
        h.subtype = c.subtype;
        h.developer = c.developer;
        h.position_type = c.position_type;
        char error[160] = "";
        testing::internal::CaptureStdout();
        EXPECT_EQ(rom_detect_type(&h, error, sizeof error), c.expected) << c.what;
        std::string out = testing::internal::GetCapturedStdout();
        // A refusal has to explain itself through the error buffer, not just return a negative
        // type.
        if (c.expected < 0) {
            EXPECT_NE(strstr(error, "unsupported NEC DSP board"), nullptr) << c.what;
        }
        // An unknown custom chip is not refused: the type is taken from the header's position, and
        // a notice on standard output says that the chip is not modelled.
        if (c.coprocessor == 15 && c.subtype != 0x10) {
            EXPECT_NE(out.find("Unmodelled custom coprocessor ($FFBF sub-type 02)"), std::string::npos);
        }
    }
}

TEST(RomMirror, RepeatsTheTailUpToAPowerOfTwo) {
    const uint32_t kBlock = 512 * 1024;
    struct Case {
        uint32_t blocks;
        std::vector<uint8_t> expected;  // source block of each output block
    };
    // The part above the largest power of two is repeated until it fills the upper half. Five
    // blocks are 4 + 1, so block 4 appears four times; six are 4 + 2, so blocks 4 and 5 appear
    // twice; four are already a power of two and are copied as they are.
    const Case cases[] = {
        {3, {0, 1, 2, 2}},
        {5, {0, 1, 2, 3, 4, 4, 4, 4}},
        {6, {0, 1, 2, 3, 4, 5, 4, 5}},
        {4, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        uint32_t size = c.blocks * kBlock;
        std::vector<uint8_t> image(size);
        // Each byte holds the number of its block, so looking at the first and last byte of an
        // output block is enough to tell where it came from.
        for (uint32_t i = 0; i < size; i++) image[i] = (uint8_t)(i / kBlock);
        uint32_t n = rom_mirrored_size(size);
        ASSERT_EQ(n, (uint32_t)c.expected.size() * kBlock) << c.blocks;
        std::vector<uint8_t> out(n);
        rom_mirror(image.data(), size, out.data(), n);
        for (size_t b = 0; b < c.expected.size(); b++) {
            EXPECT_EQ(out[b * kBlock], c.expected[b]) << c.blocks << " blocks, block " << b;
            EXPECT_EQ(out[b * kBlock + kBlock - 1], c.expected[b]) << c.blocks << " blocks, block " << b;
        }
    }
    EXPECT_EQ(rom_mirrored_size(32768), 32768u);
    // One byte over a power of two doubles the size.
    EXPECT_EQ(rom_mirrored_size(32769), 65536u);
}

TEST(RomSramSize, PerTypeRules) {
    struct Case {
        const char* what;
        int type;
        uint8_t kind, chips;
        uint32_t ram_bytes, exram_bytes, synthetic, expected;
    };
    // synthetic is the size used when the header gives none. CX4 prefers it even over 8192 bytes
    // in the header. For SA-1, 1024 bytes counts as no RAM, since that is what size code 0 gives.
    // On plain LoROM and HiROM boards the chips field decides first: with chips 0 the header's
    // 8192 bytes are ignored.
    const Case cases[] = {
        {"SuperFX ex-RAM from the extended header", kCartSuperfx, 3, 5, 1024, 65536, 0, 65536},
        {"SuperFX ex-RAM too small", kCartSuperfx, 3, 5, 32768, 1024, 0, 32768},
        {"SuperFX ex-RAM too large", kCartSuperfx, 3, 5, 1024, 524288, 0, 65536},
        {"SuperFX plain header", kCartSuperfx, 1, 5, 1024, 0, 0, 65536},
        {"CX4 takes the synthetic size", kCartCx4, 1, 0, 8192, 0, 2048, 2048},
        {"DSP-1 header RAM", kCartDsp1, 1, 5, 2048, 0, 0, 2048},
        {"SA-1 header RAM", kCartSa1, 1, 5, 8192, 0, 0, 8192},
        {"SA-1 no RAM", kCartSa1, 1, 5, 1024, 0, 4096, 4096},
        {"S-DD1 no RAM", kCartSdd1, 1, 5, 0, 0, 0, 0},
        {"LoROM with RAM", kCartLorom, 1, 2, 8192, 0, 0, 8192},
        {"LoROM RAM size computes to 0", kCartLorom, 1, 2, 0, 0, 4096, 4096},
        {"LoROM ROM only", kCartLorom, 1, 0, 8192, 0, 0, 0},
        {"HiROM ROM only, synthetic", kCartHirom, 1, 0, 8192, 0, 2048, 2048},
    };
    for (const Case& c : cases) {
        RomHeader h{};
        h.kind = c.kind;
        h.chips = c.chips;
        h.ram_bytes = c.ram_bytes;
        h.exram_bytes = c.exram_bytes;
        EXPECT_EQ(rom_sram_size(&h, c.type, c.synthetic), c.expected) << c.what;
    }
}

TEST(RomLoad, SuperFxWithExtendedHeaderGetsItsExRam) {
    TestHeader h;
    // The high half is the coprocessor and the low half the chips, seen in the loader's line as
    // coproc=1 chips=5.
    h.type_byte = 0x15;
    // Developer $33 makes the loader read the extended header, without which the ex-RAM code below
    // would not be looked at.
    h.developer = 0x33;
    h.exram_code = 0x06;
    std::vector<uint8_t> image = make_test_rom(0x8000, h);
    TestMachine m;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(snes_load(&m.snes, image.data(), (int32_t)image.size()));
    // The whole line is compared, so a change to its wording, the padding of the name or the
    // number of the SuperFX type breaks this test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[snes_load] name=TESSERA TEST          coproc=1 chips=5 maker=33 -> cartType=3\n");
    EXPECT_EQ(m.snes.cart->sram_size, 65536u);
}

TEST(RomLoad, SaveRamAskedForBeyondAnyBoardIsCappedWithOneLine) {
    struct Case {
        uint8_t ram_code;
        uint32_t expected;
        const char* line;  // after the loader's own line; empty for none
    };
    // A code gives 1024 << code bytes. Code 9 is 524288, exactly the limit, and passes without a
    // message; 10 is the first to be capped. Code $15 gives 2^31 bytes, the largest size that
    // still fits in 32 bits, and is reported as 2097152 KiB.
    const Case cases[] = {
        {0x03, 8192, ""},
        {0x09, 524288, ""},
        {0x0A, 524288, "[snes_load] header byte $7FD8 = $0A asks for 1024 KiB of save RAM; using 512 KiB, the most "
                       "any board carries\n"},
        {0x0F, 524288, "[snes_load] header byte $7FD8 = $0F asks for 32768 KiB of save RAM; using 512 KiB, the most "
                       "any board carries\n"},
        {0x14, 524288, "[snes_load] header byte $7FD8 = $14 asks for 1048576 KiB of save RAM; using 512 KiB, the "
                       "most any board carries\n"},
        {0x15, 524288, "[snes_load] header byte $7FD8 = $15 asks for 2097152 KiB of save RAM; using 512 KiB, the "
                       "most any board carries\n"},
        // 1024 << 22 leaves 32 bits: no save RAM.
        {0x16, 0, ""},
    };
    for (const Case& c : cases) {
        TestHeader h;
        // Type 2 declares a board with RAM. A ROM-only type would ignore the size code and no row
        // would reach the cap.
        h.type_byte = 0x02;
        h.ram_code = c.ram_code;
        std::vector<uint8_t> image = make_test_rom(0x8000, h);
        TestMachine m;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(snes_load(&m.snes, image.data(), (int32_t)image.size()));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(m.snes.cart->sram_size, c.expected) << (int)c.ram_code;
        // Cuts off everything up to the first newline, which is the loader's own line, so that
        // just the warning, or nothing, remains.
        EXPECT_EQ(out.substr(out.find('\n') + 1), c.line) << (int)c.ram_code;
    }
}

TEST(RomLoad, HandshakePatchTouchesOnlyTheFirstMatchAndTheIdentityIsTheDump) {
    const uint8_t pattern[15] = {0x2F, 0x1E, 0xEB, 0xF4, 0xD0, 0xFC, 0x7E, 0xF4,
                                 0xD0, 0x10, 0xCB, 0xF4, 0xE4, 0xF5, 0xD6};
    // The four bytes at offset 10 of the pattern, CB F4 E4 F5, with their two pairs exchanged.
    // Hence the patch address 0x1000 + 10 = 0x100A.
    const uint8_t fixed[4] = {0xE4, 0xF5, 0xCB, 0xF4};
    std::vector<uint8_t> image = make_test_rom(0xC000);  // mirrored to 64 KB
    memcpy(&image[0x1000], pattern, 15);
    // A second copy, lying in the file itself and not in the mirrored part, that must come through
    // unchanged.
    memcpy(&image[0x9000], pattern, 15);
    TestMachine m;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(snes_load(&m.snes, image.data(), (int32_t)image.size()));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Patched sound driver upload handshake at ROM 0x00100A"), std::string::npos);
    const Cart* cart = m.snes.cart;
    EXPECT_EQ(memcmp(&cart->rom[0x100A], fixed, 4), 0);
    EXPECT_EQ(memcmp(&cart->rom[0x9000], pattern, 15), 0);

    uint8_t dump_digest[32];
    sha256_digest(image.data(), image.size(), dump_digest);
    // The identity is the hash of the 0xC000 bytes handed in. Hashing the loaded ROM would give
    // another value, as that one is patched and mirrored up to 0x10000 bytes.
    EXPECT_EQ(memcmp(cart->rom_sha256, dump_digest, 32), 0);
    EXPECT_EQ(cart->file_size, 0xC000u);
    EXPECT_EQ(cart->rom_size, 0x10000u);
}

// Errors go into ec instead of being thrown, so a missing directory simply gives an empty list,
// and an error on the way ends the walk with what was found so far. The paths are sorted because
// directory order is not fixed, which keeps runs comparable.
std::vector<std::filesystem::path> test_roms() {
    std::vector<std::filesystem::path> roms;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(test_rom_dir(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string ext = it->path().extension().string();
        if (ext == ".sfc" || ext == ".smc") roms.push_back(it->path());
    }
    std::sort(roms.begin(), roms.end());
    return roms;
}

// Returns an empty vector when the file cannot be opened. The callers below use that to skip ROMs
// that are not installed.
std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

TEST(RomLoadTestRoms, EveryRomLoads) {
    std::vector<std::filesystem::path> roms = test_roms();
    if (roms.empty()) GTEST_SKIP() << "no test ROMs under " << test_rom_dir();
    for (const auto& path : roms) {
        std::vector<uint8_t> image = read_file(path);
        TestMachine m;
        testing::internal::CaptureStdout();
        bool ok = snes_load(&m.snes, image.data(), (int32_t)image.size());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok) << path << ": " << out;
        // Loading is not enough: the type must have been settled, and the size must be a power of
        // two, which the test below checks by clearing the lowest set bit.
        EXPECT_NE(m.snes.cart->cartType, kCartUnknown) << path;
        EXPECT_EQ(m.snes.cart->rom_size & (m.snes.cart->rom_size - 1), 0u) << path;
    }
}

TEST(RomLoadTestRoms, CoprocessorAndMappingRomsGetTheirTypes) {
    struct Case {
        const char* file;
        int type;
    };
    const Case cases[] = {
        {"cx4/cx4test.sfc", kCartCx4},
        {"sa1/speed_test_v51.sfc", kCartSa1},
        {"peterlemon/superfx/GSUTest/GSUADD.sfc", kCartSuperfx},
        {"peterlemon/superfx/8BPP/GSU8BPP256x192PlotLine.sfc", kCartSuperfx},
        {"peterlemon/mapping/BANKLoROMSlowROM.sfc", kCartLorom},
        {"peterlemon/mapping/BANKLoROMFastROM.sfc", kCartLorom},
        {"peterlemon/mapping/BANKHiROMSlowROM.sfc", kCartHirom},
        {"peterlemon/mapping/BANKHiROMFastROM.sfc", kCartHirom},
    };
    int found = 0;
    for (const Case& c : cases) {
        std::vector<uint8_t> image = read_file(std::filesystem::path(test_rom_dir()) / c.file);
        // A ROM that is not there is passed over, so a partial set is still tested; the whole test
        // is skipped when none is found.
        if (image.empty()) continue;
        found++;
        TestMachine m;
        testing::internal::CaptureStdout();
        // On a failure ASSERT leaves the test at once, before the captured output is collected.
        ASSERT_TRUE(snes_load(&m.snes, image.data(), (int32_t)image.size())) << c.file;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(m.snes.cart->cartType, c.type) << c.file;
    }
    if (found == 0) GTEST_SKIP() << "coprocessor and mapping test ROMs not found under " << test_rom_dir();
}

// The FastROM tests run from banks $80 and up, the SlowROM ones from $00:
// both halves must show the same ROM, and HiROM's $C0 banks the linear image.
TEST(RomLoadTestRoms, MappingRomsSeeTheSameRomInSlowAndFastBanks) {
    const char* files[] = {"BANKLoROMSlowROM.sfc", "BANKLoROMFastROM.sfc", "BANKHiROMSlowROM.sfc",
                           "BANKHiROMFastROM.sfc"};
    int found = 0;
    for (const char* file : files) {
        std::vector<uint8_t> image =
            read_file(std::filesystem::path(test_rom_dir()) / "peterlemon/mapping" / file);
        if (image.empty()) continue;
        found++;
        TestMachine m;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(snes_load(&m.snes, image.data(), (int32_t)image.size())) << file;
        testing::internal::GetCapturedStdout();
        Cart* cart = m.snes.cart;
        // The reset vector is read low byte first from $00:FFFC, through the cartridge map, so it
        // is right for either layout.
        uint16_t reset = cart_read(cart, 0x00, 0xFFFC) | cart_read(cart, 0x00, 0xFFFD) << 8;
        EXPECT_GE(reset, 0x8000) << file;
        for (uint8_t bank : {0x00, 0x01, 0x3F}) {
            // The first, the last and the actual start address of the ROM half of a bank. The
            // casts give the list one element type, which the loop needs to deduce it.
            for (uint16_t address : {(uint16_t)0x8000, reset, (uint16_t)0xFFFF}) {
                EXPECT_EQ(cart_rom_pointer(cart, bank, address), cart_rom_pointer(cart, bank | 0x80, address))
                    << file << " bank " << (int)bank << " address " << address;
            }
        }
        if (cart->cartType == kCartHirom) {
            EXPECT_EQ(cart_rom_pointer(cart, 0xC0, 0x0000), cart->rom);
            // HiROM banks from $C0 hold 64 KB each, so $C1:1234 is 0x10000 + 0x1234.
            EXPECT_EQ(cart_rom_pointer(cart, 0xC1, 0x1234), cart->rom + 0x11234);
            EXPECT_EQ(cart_rom_pointer(cart, 0x00, 0xFFC0), cart->rom + 0xFFC0);
        } else {
            // In LoROM, bank $00 shows the first 32 KB at $8000, so the header at $FFC0 is found
            // at 0x7FC0 in the image, and bank $81 begins at 0x8000.
            EXPECT_EQ(cart_rom_pointer(cart, 0x00, 0xFFC0), cart->rom + 0x7FC0);
            EXPECT_EQ(cart_rom_pointer(cart, 0x81, 0x8000), cart->rom + 0x8000);
        }
    }
    if (found == 0) GTEST_SKIP() << "mapping test ROMs not found under " << test_rom_dir();
}

}  // namespace
