// The CPU instruction test ROMs run from reset to their settled result
// screen: the first end-to-end checks of the CPU core, the bus, DMA and the
// picture together.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/exec/frame_driver.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_frame.h"
#include "runtime/ppu/ppu.h"

#include "tests/support/headless_machine.h"
#include "tests/support/picture_compare.h"

namespace {

std::string test_name(const char* path) {
    std::string name = path;
    for (char& ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return name;
}

// Each ROM draws its table of "PASS"/"FAIL" rows once and then idles (a
// failing row stops the table there); the picture beside it shows every
// row passing.
struct InstructionRom {
    const char* name;
    // The STP row passes only after a console reset: the ROM halts on STP
    // at this address, and on the way back in finds the marker it left in
    // work RAM.
    uint32_t stp_address;
};

const InstructionRom kInstructionRoms[] = {
    {"CPUADC"}, {"CPUAND"}, {"CPUASL"}, {"CPUBIT"}, {"CPUBRA"}, {"CPUCMP"}, {"CPUDEC"},
    {"CPUEOR"}, {"CPUINC"}, {"CPUJMP"}, {"CPULDR"}, {"CPULSR"}, {"CPUMOV"}, {"CPUMSC", 0x0085AF},
    {"CPUORA"}, {"CPUPHL"}, {"CPURET"}, {"CPUROL"}, {"CPUROR"}, {"CPUSBC"}, {"CPUSTR"},
};

class CpuInstructionRom : public ::testing::TestWithParam<InstructionRom> {};

TEST_P(CpuInstructionRom, SettledScreenMatchesThePicture) {
    const InstructionRom& c = GetParam();
    std::string base = std::string("peterlemon/cpu65816/") + c.name;
    std::string rom = headless_rom_path((base + ".sfc").c_str());
    std::string png = headless_rom_path((base + ".png").c_str());
    if (rom.empty() || png.empty()) GTEST_SKIP() << "test ROM " << base << " not found";
    std::string why;
    ASSERT_TRUE(headless_boot(rom, &why)) << why;
    headless_run_frames(120);
    if (c.stp_address) {
        EXPECT_EQ(g_frame_resume_pc, c.stp_address) << "the CPU halts on STP until the reset";
        // This system's console reset is a clean restart: work RAM and the
        // picture unit start cleared. The console keeps both, and after the
        // reset the ROM only turns the screen on and writes the STP row's
        // verdict into the table it drew before, so both are carried over.
        std::vector<uint8_t> wram(g_ram, g_ram + sizeof g_ram);
        auto ppu = std::make_unique<Ppu>(*g_snes->ppu);
        snes_reset(1);
        memcpy(g_ram, wram.data(), wram.size());
        *g_snes->ppu = *ppu;
        headless_run_frames(120);
    }
    headless_run_frames(1, 0, true);
    EXPECT_TRUE(picture_matches_png(headless_picture(), png.c_str(), test_name(base.c_str()).c_str()));
}

INSTANTIATE_TEST_SUITE_P(Roms, CpuInstructionRom, ::testing::ValuesIn(kInstructionRoms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
