// The memory-map test ROMs: LoROM and HiROM images at SlowROM and FastROM
// speed, and the work-RAM banks, each read back through the CPU's view of
// the map and shown as a table that must match the picture beside it.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "tests/support/headless_machine.h"
#include "tests/support/picture_compare.h"

namespace {

const char* const kMappingRoms[] = {
    "BANKLoROMSlowROM", "BANKLoROMFastROM", "BANKHiROMSlowROM", "BANKHiROMFastROM", "BANKWRAM",
};

class MappingRom : public ::testing::TestWithParam<const char*> {};

TEST_P(MappingRom, SettledScreenMatchesThePicture) {
    std::string base = std::string("peterlemon/mapping/") + GetParam();
    std::string rom = headless_rom_path((base + ".sfc").c_str());
    std::string png = headless_rom_path((base + ".png").c_str());
    if (rom.empty() || png.empty()) GTEST_SKIP() << "test ROM " << base << " not found";
    std::string why;
    ASSERT_TRUE(headless_boot(rom, &why)) << why;
    headless_run_frames(119);
    headless_run_frames(1, 0, true);
    std::string name = base;
    for (char& ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
    EXPECT_TRUE(picture_matches_png(headless_picture(), png.c_str(), name.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Roms, MappingRom, ::testing::ValuesIn(kMappingRoms),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
