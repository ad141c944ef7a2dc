// The CPU test ROMs run from reset to their settled result screen: the
// first end-to-end checks of the CPU core, the bus, DMA and the picture
// together.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/exec/frame_driver.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "tests/support/headless_machine.h"
#include "tests/support/picture_compare.h"
#include "tests/support/screen_text.h"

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
    uint32_t stp_address = 0;
};

const InstructionRom kInstructionRoms[] = {
    {"CPUADC"}, {"CPUAND"}, {"CPUASL"}, {"CPUBIT"}, {"CPUBRA"}, {"CPUCMP"}, {"CPUDEC"},
    {"CPUEOR"}, {"CPUINC"}, {"CPUJMP"}, {"CPULDR"}, {"CPULSR"}, {"CPUMOV"}, {"CPUMSC", 0x0085AF},
    {"CPUORA"}, {"CPUPHL"}, {"CPURET"}, {"CPUROL"}, {"CPUROR"}, {"CPUSBC"}, {"CPUSTR"},
};

void PrintTo(const InstructionRom& rom, std::ostream* out) { *out << rom.name; }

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
        EXPECT_EQ(interp_bridge().frame.resume_pc, c.stp_address) << "the CPU halts on STP until the reset";
        // This system's console reset is a clean restart: work RAM and the
        // picture unit start cleared. The console keeps both, and after the
        // reset the ROM only turns the screen on and writes the STP row's
        // verdict into the table it drew before, so both are carried over.
        std::vector<uint8_t> wram(g_snes->ram, g_snes->ram + sizeof g_snes->ram);
        auto ppu = std::make_unique<Ppu>(*g_snes->ppu);
        snes_reset(1);
        memcpy(g_snes->ram, wram.data(), wram.size());
        *g_snes->ppu = *ppu;
        headless_run_frames(120);
    }
    headless_run_frames(1, 0, true);
    EXPECT_TRUE(picture_matches_png(headless_picture(), png.c_str(), test_name(base.c_str()).c_str()));
}

INSTANTIATE_TEST_SUITE_P(Roms, CpuInstructionRom, ::testing::ValuesIn(kInstructionRoms),
                         [](const auto& info) { return std::string(info.param.name); });

// The exhaustive ADC/SBC tests print on a text console (background 2, font
// tiles numbered by character code): "Takes N seconds", then, when done,
// their name and "Passed" or what failed. The verdict is read off the
// rendered picture, glyph by glyph against the ROM's own font, so it comes
// through the CPU, the bus, DMA and the picture unit together.
struct ArithmeticRom {
    const char* name;
    int seconds;  // as the ROM's screen announces
};

const ArithmeticRom kArithmeticRoms[] = {
    {"test_adc", 15},
    {"test_sbc", 15},
    {"test_adc_16", 10},
    {"test_sbc_16", 10},
};

void PrintTo(const ArithmeticRom& rom, std::ostream* out) { *out << rom.name; }

class CpuArithmeticRom : public ::testing::TestWithParam<ArithmeticRom> {};

TEST_P(CpuArithmeticRom, ScreenSaysPassed) {
    const ArithmeticRom& c = GetParam();
    std::string base = std::string("cpu65816-adc-sbc/") + c.name;
    std::string rom = headless_rom_path((base + ".smc").c_str());
    if (rom.empty()) GTEST_SKIP() << "test ROM " << base << " not found";
    std::string why;
    ASSERT_TRUE(headless_boot(rom, &why)) << why;

    // The verdict is the line after the name; look twice a second, for the
    // announced time and a margin.
    std::vector<std::string> lines;
    std::string verdict;
    for (int frame = 0; frame < (c.seconds + 5) * 60 && verdict.empty(); frame += 30) {
        headless_run_frames(29);
        headless_run_frames(1, 0, true);
        const Ppu* ppu = g_snes->ppu;
        lines = screen_text_lines(headless_picture(), ppu->vram, (uint32_t)(ppu->regs.bg12nba >> 4) << 12);
        for (size_t i = 0; i + 1 < lines.size(); i++)
            if (lines[i] == c.name) verdict = lines[i + 1];
    }
    std::string text = screen_text_join(lines);
    if (verdict != "Passed") {
        std::string out = picture_output_dir() + "/" + test_name(base.c_str()) + ".png";
        picture_write_png(out.c_str(), headless_picture());
        ADD_FAILURE() << "screen reads \"" << text << "\"; picture written to " << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Roms, CpuArithmeticRom, ::testing::ValuesIn(kArithmeticRoms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
