// Capture on real programs without generated code: every discovery is a
// call or indirect jump in the ROM whose operand gives the recorded target,
// and a routine copied into work RAM is recorded with its bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/common/fnv1a.h"
#include "runtime/common/hashes.h"
#include "runtime/machine/snes.h"
#include "tests/diagnostics/coverage_fixture.h"
#include "tests/support/headless_machine.h"

namespace {

using CoverageTraffic = CoverageCase;

// Reads at most 256 MB. A failed read is reported with EXPECT because gtest's ASSERT macros need a
// function that returns void.
std::vector<uint8_t> read_rom(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(os_read_file(path.c_str(), 256u << 20, &bytes, nullptr)) << path;
    return bytes;
}

// A LoROM address in ROM ($8000-$FFFF of a bank) as a file offset.
bool rom_offset(const std::vector<uint8_t>& rom, uint32_t pc24, uint32_t* offset) {
    // Banks $80-$FF fold onto $00-$7F, and $7E and $7F are refused, with $FE and $FF alongside
    // them. Each bank gives 32 KB of file: $00:C000 becomes 0x4000 and $81:8123 becomes 0x8000 +
    // 0x123 = 0x8123. The modulo repeats a ROM smaller than the address space.
    if ((pc24 & 0xFFFF) < 0x8000 || (pc24 >> 16 & 0x7F) >= 0x7E) return false;
    *offset = (((pc24 >> 16) & 0x7F) << 15 | (pc24 & 0x7FFF)) % (uint32_t)rom.size();
    return true;
}

// Builds a little-endian value, so the bytes 00 C0 give 0xC000. Only the low 16 bits of the
// address advance, because an instruction's operand does not carry into the next bank.
uint32_t rom_bytes(const std::vector<uint8_t>& rom, uint32_t pc24, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; i++) {
        uint32_t at = 0;
        rom_offset(rom, (pc24 & 0xFF0000) | ((pc24 + (uint32_t)i) & 0xFFFF), &at);
        value |= (uint32_t)rom[at] << (8 * i);
    }
    return value;
}

// Counts of the kinds seen; fails the test on a site that is not what it says.
struct SiteCheck {
    int calls = 0, jumps = 0;
};

// Decodes the opcode at each recorded site from the ROM file and works out the target again,
// independently of the capture. It uses EXPECT and continue, so one bad site does not hide the
// others.
SiteCheck check_sites(const std::vector<uint8_t>& rom) {
    SiteCheck seen;
    for (int32_t i = 0; i < g_coverage.tables.site_count; i++) {
        const CoverageSite& s = g_coverage.tables.sites[i];
        SCOPED_TRACE(testing::Message() << std::hex << "site $" << s.site_pc24 << " target $" << s.target_pc24);
        uint32_t at = 0;
        if (!rom_offset(rom, s.site_pc24, &at)) {
            ADD_FAILURE() << "the site is not in ROM";
            continue;
        }
        uint8_t op = rom[at];
        uint32_t operand = rom_bytes(rom, s.site_pc24 + 1, 2);
        uint32_t bank = s.site_pc24 & 0xFF0000;
        switch (op) {
        case 0x20:  // JSR a
            EXPECT_EQ(s.target_pc24, bank | operand);
            break;
        case 0x22:  // JSL al
            EXPECT_EQ(s.target_pc24, rom_bytes(rom, s.site_pc24 + 1, 3));
            break;
        case 0xFC:  // JSR (a,X)
        case 0x7C:  // JMP (a,X)
            // The pointer sits at operand + X, and a site does not record X, so only the bank can
            // be checked.
            EXPECT_EQ(s.target_pc24 & 0xFF0000, bank);
            break;
        case 0x6C:  // JMP (a): the pointer in bank 0
            EXPECT_EQ(s.target_pc24 & 0xFF0000, bank);
            // From $8000 up the pointer is in ROM and can be read from the file. Below that it may
            // have been in RAM, whose content at the time of the jump is unknown here.
            if (operand >= 0x8000) {
                EXPECT_EQ(s.target_pc24, bank | rom_bytes(rom, operand, 2));
            }
            break;
        case 0xDC:  // JML [a]
            if (operand >= 0x8000) {
                EXPECT_EQ(s.target_pc24, rom_bytes(rom, operand, 3));
            }
            break;
        default:
            ADD_FAILURE() << "opcode $" << std::hex << (int)op << " is no call or indirect jump";
        }
        bool call = op == 0x20 || op == 0x22 || op == 0xFC;
        EXPECT_EQ(s.kind, call ? 3 : 4);
        EXPECT_STREQ(s.fallback_reason, "missing_entry") << "no generated code";
        EXPECT_GE(s.observed_hits, 1u);
        (call ? seen.calls : seen.jumps)++;
    }
    return seen;
}

std::string sha256_of(const std::vector<uint8_t>& bytes) {
    uint8_t digest[32];
    char hex[65];
    sha256_digest(bytes.data(), bytes.size(), digest);
    hex_lower(digest, 32, hex);
    return hex;
}

TEST_F(CoverageTraffic, DiscoveriesOfRealProgramsAreTheirCallsAndJumps) {
    struct Case {
        const char* rom;
        bool calls_and_jumps;  // HelloWorld is straight-line code
    };
    const Case cases[] = {{"peterlemon/cpu65816/CPUJMP.sfc", true}, {"peterlemon/misc/HelloWorld.sfc", false}};
    // Capture stays on across both programs. check_sites compares every recorded site with the
    // current ROM, so the second case relies on the first program's sites being gone by then.
    capture_on();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rom);
        std::string path = headless_rom_path(c.rom);
        // The skip leaves the whole test, later cases included. It comes before the stderr capture
        // starts, so no capture is left open.
        if (path.empty()) GTEST_SKIP() << c.rom << " is not in the test-ROM folder";
        std::string why;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(headless_boot(path, &why)) << why;
        headless_run_frames(600);
        coverage_checkpoint("headless");
        std::string said = testing::internal::GetCapturedStderr();
        std::vector<uint8_t> rom = read_rom(path);
        SiteCheck seen = check_sites(rom);
        if (c.calls_and_jumps) {
            EXPECT_GT(seen.calls, 0);
            EXPECT_GT(seen.jumps, 0);
        }
        EXPECT_EQ(g_coverage.tables.site_overflow, 0u);

        std::string read = python_reads({"checkpoint", coverage_export_path("headless")});
        EXPECT_EQ(fact(read, "distinct_sites"), std::to_string(g_coverage.tables.site_count));
        EXPECT_EQ(fact(read, "identity.rom_sha256"), sha256_of(rom));
        EXPECT_EQ(fact(read, "identity.module_id"), "main");
        EXPECT_EQ(fact(read, "identity.mapper"), "lorom");
        EXPECT_EQ(fact(read, "title"), "headless");
        EXPECT_EQ(fact(read, "dropped_cost_samples"), "0");
        EXPECT_GT(facts(read, "cost").size(), 10u);
        EXPECT_EQ(said.find("failed"), std::string::npos) << said;
    }
}

TEST_F(CoverageTraffic, RoutineCopiedIntoWorkRamAndPatched) {
    capture_on();
    std::string why;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(headless_boot(TESSERA_RAM_ROUTINE_ROM, &why)) << why;
    headless_run_frames(5);
    testing::internal::GetCapturedStderr();
    std::vector<uint8_t> rom = read_rom(TESSERA_RAM_ROUTINE_ROM);
    check_sites(rom);

    const CoverageTables& t = g_coverage.tables;
    ASSERT_EQ(t.ram_routine_count, 1);
    const CoverageRamRoutine& r = t.ram_routines[0];
    EXPECT_EQ(r.entry_pc24, 0x7E2000u);
    // Of the three flags only bit 1 is set, the one for 8-bit A.
    EXPECT_EQ(r.mxe, 2) << "8-bit A, 16-bit index, native";
    EXPECT_EQ(r.hits, 2u);
    // The routine's five bytes as the ROM has them at $00:C000, then what
    // work RAM held beyond them.
    const uint8_t* routine = rom.data() + 0x4000;
    ASSERT_EQ(routine[4], 0x6B) << "RTL ends the routine";
    // The first five bytes come from the ROM because work RAM already holds the patched version.
    // The other 0x2200 - 0x2005 = 507 are taken from RAM as it is now, which works only while the
    // program leaves them alone after the first call. Together they make the 512 bytes of the
    // copy.
    std::vector<uint8_t> first_seen(routine, routine + 5);
    first_seen.insert(first_seen.end(), g_snes->ram + 0x2005, g_snes->ram + 0x2200);
    EXPECT_EQ(std::vector<uint8_t>(r.bytes, r.bytes + 512), first_seen);
    EXPECT_EQ(r.hash, fnv1a32(first_seen.data(), first_seen.size()));
    // The patch: the code now hashes differently, and the capture noticed.
    EXPECT_EQ(g_snes->ram[0x2001], 0x02);
    EXPECT_NE(fnv1a32(g_snes->ram + 0x2000, 512), r.hash);
    // The second call is an early observation, at which the code is hashed again, so two hits are
    // enough to mark the routine.
    EXPECT_EQ(r.nondeterministic, 1);
    EXPECT_EQ(g_snes->ram[0x0010], 0x02) << "the patched copy ran";

    // Two call sites, one routine.
    int calls = 0;
    for (int32_t i = 0; i < t.site_count; i++)
        if (t.sites[i].target_pc24 == 0x7E2000) {
            calls++;
            EXPECT_EQ(t.sites[i].observed_hits, 1u);
        }
    // One hit at each of two sites adds up to the routine's two hits.
    EXPECT_EQ(calls, 2);
}

}  // namespace
