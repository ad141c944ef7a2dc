/*
 * Checks the built demo ROM against what its header, the loader, the host's verification and the
 * title descriptor say about it. The fixture reads the file anew for each test, and the tests then
 * either look at its bytes directly or pass them to the code under test and compare the results.
 * The verification test also sets the host's global title and dump list, which must point at live
 * data while it runs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/rom_choice.h"
#include "host/rom_identify.h"
#include "host/title_identity.h"
#include "runtime/common/hashes.h"
#include "runtime/machine/rom_load.h"
#include "tests/support/machine_fixture.h"
#include "title/title_info.h"
#include "title_rom_identity.h"

namespace {

// A file that cannot be opened gives an empty vector, which the size check in SetUp reports along
// with the path.
std::vector<uint8_t> read_rom() {
    std::vector<uint8_t> rom;
    FILE* f = fopen(TESSERA_TITLE_ROM, "rb");
    if (!f) return rom;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) rom.insert(rom.end(), buf, buf + n);
    fclose(f);
    return rom;
}

class DemoRom : public ::testing::Test {
protected:
    void SetUp() override {
        rom = read_rom();
        // A fatal failure here keeps the test body from running, so the tests can index the ROM at
        // fixed offsets without checking its size.
        ASSERT_EQ(rom.size(), TITLE_ROM_SIZE) << TESSERA_TITLE_ROM;
    }
    // Low byte first, as the 65816 stores words: bytes 0x10, 0xFF give 0xFF10.
    uint16_t word(size_t offset) const { return static_cast<uint16_t>(rom[offset] | rom[offset + 1] << 8); }
    std::vector<uint8_t> rom;
};

// Header checked byte by byte at $00:FFC0 (file $7FC0).
TEST_F(DemoRom, HeaderDeclaresFastLoromWithBatteryRam) {
    const size_t h = 0x7FC0;
    // The title field is 21 bytes, padded with spaces and without a terminator, hence the explicit
    // length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rom[h]), 21), "LUMEN DRIFT          ");
    EXPECT_EQ(rom[h + 0x15], 0x30) << "FastROM LoROM";
    EXPECT_EQ(rom[h + 0x16], 0x02) << "ROM + save RAM + battery";
    // Sizes are stored as a power of two in KiB: 3 means 1024 << 3 = 8192 bytes. The mask keeps
    // the shift below 32 whatever the byte holds.
    EXPECT_EQ(1024u << (rom[h + 0x17] & 31), rom.size());
    EXPECT_EQ(1024u << (rom[h + 0x18] & 31), 8192u);
    uint32_t sum = 0;
    // The sum takes in the checksum and its complement too. Those four bytes add up to 0x1FE for
    // any checksum (0x1234 with 0xEDCB: 0x12 + 0xED and 0x34 + 0xCB are 0xFF each), so the stored
    // value does not disturb the sum.
    for (uint8_t b : rom) sum += b;
    EXPECT_EQ(word(h + 0x1E), static_cast<uint16_t>(sum));
    EXPECT_EQ(static_cast<uint16_t>(word(h + 0x1C) + word(h + 0x1E)), 0xFFFF);
}

TEST_F(DemoRom, LoaderScoresItAsFastLoromWithSaveRam) {
    RomHeader header;
    EXPECT_EQ(rom_choose_header(rom.data(), static_cast<uint32_t>(rom.size()), &header), 0x7FC0u);
    EXPECT_EQ(header.position_type, 1) << "the LoROM place";
    EXPECT_EQ(header.speed, 3) << "FastROM";
    EXPECT_EQ(header.map, 0);
    EXPECT_GT(header.score, 0);
    TestMachine m;
    // What the loader prints is held back and shown only if loading fails.
    testing::internal::CaptureStdout();
    bool loaded = snes_load(&m.snes, rom.data(), static_cast<int32_t>(rom.size()));
    std::string said = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << said;
    EXPECT_EQ(m.snes.cart->cartType, kCartLorom);
    EXPECT_EQ(m.snes.cart->sram_size, 8192u);
    EXPECT_EQ(m.snes.cart->rom_size, rom.size());
    EXPECT_EQ(m.snes.cart->pal, 0);
    uint8_t sha[32] = TITLE_ROM_SHA256_BYTES;
    EXPECT_EQ(memcmp(m.snes.cart->rom_sha256, sha, 32), 0);
}

// The host's view of the title as start-up builds it from the descriptor:
// the known-dump catalogue holds the title's own dump.
TEST_F(DemoRom, HostVerificationAcceptsTheBuiltDump) {
    HostTitleIdentity title = {};
    title.display_name = g_title.display_name;
    title.region = g_title.region;
    title.rom_file_name = g_title.rom_file_name;
    title.expected_sha256 = g_title.expected_sha256;
    title.expected_crc32 = g_title.expected_crc32;
    const KnownDump dumps[] = {{"Lumen Drift (USA)", g_title.expected_sha256, nullptr, g_title.expected_crc32, nullptr}};
    g_host_title = &title;
    g_known_dumps = dumps;
    g_known_dump_count = 1;
    EXPECT_TRUE(host_match_title_rom(&dumps[0]));
    uint8_t sha[32];
    uint32_t crc = 0;
    // The digests are read from the descriptor through g_host_title, so the globals have to be set
    // before this.
    ASSERT_TRUE(host_parse_expected_digests(sha, &crc));
    EXPECT_EQ(crc, crc32_compute(rom.data(), rom.size()));

    char text[1024];
    EXPECT_EQ(rom_verify_image(rom.data(), rom.size(), text, sizeof text), kRomAccepted) << text;
    RomIdentity identity;
    EXPECT_EQ(rom_read_file_for_verify(TESSERA_TITLE_ROM, dumps, 1, g_title.expected_sha256, g_title.display_name,
                                       nullptr, &identity, text, sizeof text),
              kRomAccepted)
        << text;
    EXPECT_EQ(identity.verdict, kRomAccepted);
    // Index 0 is the only entry of dumps, the title's own.
    EXPECT_EQ(identity.dump_index, 0);

    std::vector<uint8_t> changed = rom;
    // One flipped bit leaves the size as it was, so the refusal has to come from the contents.
    changed[0x100] ^= 1;
    EXPECT_NE(rom_verify_image(changed.data(), changed.size(), text, sizeof text), kRomAccepted)
        << "a changed byte is not the dump";
    // title and dumps are locals of this test, so the globals must not go on pointing at them.
    g_host_title = nullptr;
    g_known_dumps = nullptr;
    g_known_dump_count = 0;
}

TEST_F(DemoRom, InterruptVectorsPointAtTheStubs) {
    // In LoROM, bank 0 address $FFEA lies at file offset 0x7FEA, 0x8000 lower. In the same way the
    // stub at $FF10 is found at 0x7F10 below.
    EXPECT_EQ(word(0x7FEA), 0xFF10) << "native NMI";
    EXPECT_EQ(word(0x7FEE), 0xFF14) << "native IRQ";
    EXPECT_GE(word(0x7FFC), 0x8000) << "reset";
    // Each stub is a JML into the FastROM mirror.
    for (size_t stub : {0x7F10u, 0x7F14u}) {
        // 0x5C is the JML opcode; its 24-bit address follows low byte first, so the bank is the
        // fourth byte.
        EXPECT_EQ(rom[stub], 0x5C);
        EXPECT_EQ(rom[stub + 3], 0x80);
    }
}

TEST_F(DemoRom, DescriptorCarriesTheBuiltIdentity) {
    uint8_t digest[32];
    char hex[65];
    sha256_digest(rom.data(), rom.size(), digest);
    hex_lower(digest, 32, hex);
    EXPECT_STREQ(g_title.expected_sha256, hex);
    char crc[9];
    // Eight upper-case digits with leading zeros: 0x1A2B becomes "00001A2B", and the mods id then
    // has to be "tessera-00001A2B". The SHA-256 is compared in lower case.
    snprintf(crc, sizeof crc, "%08X", crc32_compute(rom.data(), rom.size()));
    EXPECT_STREQ(g_title.expected_crc32, crc);
    EXPECT_EQ(std::string(g_title.mods_game_id), std::string("tessera-") + crc);
    ASSERT_NE(g_title.display_name, nullptr);
    ASSERT_EQ(g_title.game_info, &g_title_game_info);
    EXPECT_NE(g_title_game_info.run_frame, nullptr);
    EXPECT_STREQ(g_title_game_info.save_prefix, "save");
    EXPECT_EQ(g_title.aspect_option_count, 4);
}

}  // namespace
