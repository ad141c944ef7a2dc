// The SA-1 speed test cartridge: both CPUs' speed tables as the screen
// shows them, against the figures the cartridge's documentation gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "tests/support/headless_machine.h"
#include "tests/support/picture_compare.h"
#include "tests/support/screen_text.h"

namespace {

// The cartridge's font: digits from tile 0, small letters from 10, capitals
// from $40.
const std::vector<GlyphRun> kFont = {
    {0x00, "0123456789abcdefghijklmnopqrstuvwxyz."},
    {0x40, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
};

struct SpeedRow {
    const char* label;   // the row's operations as the screen spells them, blanks and dashes removed
    double megahertz;    // the documented figure
    bool modelled;       // false: the figure needs cycles the machine model leaves out
    const char* reason;  // why an unmodelled row is only printed
};

// The SA-1 table first, then the S-CPU's, in screen order.
const SpeedRow kRows[] = {
    {"WRAMROM", 10.06, false, "the SA-1's JMP takes an internal cycle more than the test counts"},
    {"ROMROM", 5.43, true, ""},
    {"WRAMIRAM", 10.74, true, ""},
    {"ROMIRAM", 10.74, true, ""},
    {"WRAMBWRAM", 5.37, true, ""},
    {"ROMBWRAM", 5.37, true, ""},
    {"IRAMIRAM", 3.74, false, "I-RAM waits while both processors use it"},
    {"BWRAMBWRAM", 2.68, false, "BW-RAM waits while both processors use it"},
    {"HDMAROMROM", 8.53, false, "HDMA does not hold the ROM bus against the SA-1"},
    {"HDMAWRAMROM", 10.74, true, ""},
    {"DMAROMROM", 5.37, false, "DMA does not hold the ROM bus against the SA-1"},
    {"DMAROMIRAM", 10.74, true, ""},
    {"SCPUROMAccess", 2.60, true, ""},
    {"SCPUWRAMAccess", 2.60, true, ""},
    {"SCPUIRAMAccess", 3.47, true, ""},
    {"SCPUROMAccess", 1.82, false, "HDMA runs in the render pass and takes no time from the S-CPU"},
    {"SCPUWRAMAccess", 1.82, false, "HDMA runs in the render pass and takes no time from the S-CPU"},
    {"SCPUIRAMAccess", 2.42, false, "HDMA runs in the render pass and takes no time from the S-CPU"},
};

// A table row read off the screen: the label (blanks and the frame's
// border glyphs removed) and the figure that ends it.
struct ScreenRow {
    std::string label;
    double megahertz;
};

std::vector<ScreenRow> speed_rows(const std::vector<std::string>& lines) {
    std::vector<ScreenRow> rows;
    for (const std::string& line : lines) {
        size_t dot = line.rfind('.');
        if (dot == std::string::npos || dot < 2 || dot + 6 > line.size()) continue;
        size_t start = dot - 2;
        std::string figure = line.substr(start, 8);
        char* end = nullptr;
        double value = strtod(figure.c_str(), &end);
        if (end != figure.c_str() + 8) continue;
        std::string label;
        for (size_t i = 0; i < start; i++)
            if (line[i] != ' ' && line[i] != '?') label += line[i];
        rows.push_back({label, value});
    }
    return rows;
}

bool modelled_rows_hold(const std::vector<ScreenRow>& rows) {
    for (size_t i = 0; i < rows.size(); i++) {
        const SpeedRow& want = kRows[i];
        if (want.modelled && (rows[i].megahertz < want.megahertz * 0.97 || rows[i].megahertz > want.megahertz * 1.03))
            return false;
    }
    return true;
}

// The cartridge's timing loops are left by its NMI handler, which never
// returns (it resets the stack and jumps to the next test): each frame must
// still end on time, no loop may reach the interpreter's step cap, and no
// loop may come back with the wrong register widths (it would run into a
// BRK). The tables are read off the picture, glyph by glyph against the
// cartridge's own font, once a second until the modelled rows hold.
TEST(Sa1SpeedTest, TablesMatchTheDocumentedSpeeds) {
    std::string rom = headless_rom_path("sa1/speed_test_v51.sfc");
    if (rom.empty()) GTEST_SKIP() << "sa1/speed_test_v51.sfc not found";
    std::string why;
    ASSERT_TRUE(headless_boot(rom, &why)) << why;
    std::vector<std::string> lines;
    std::vector<ScreenRow> rows;
    const size_t wanted = sizeof kRows / sizeof kRows[0];
    testing::internal::CaptureStderr();
    const uint64_t start = g_snes->cpu_state.master_clock;
    int frames = 0;
    for (int second = 0; second < 20; second++) {
        headless_run_frames(59);
        headless_run_frames(1, 0, true);
        frames += 60;
        const Ppu* ppu = g_snes->ppu;
        lines = screen_text_lines_font(headless_picture(), ppu->vram, (uint32_t)(ppu->regs.bg12nba >> 4) << 12,
                                       kFont);
        rows = speed_rows(lines);
        // Five seconds at least: the tests cycle, and each goes through
        // the handler that never returns.
        if (second >= 4 && rows.size() == wanted && modelled_rows_hold(rows)) break;
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("[brk]"), std::string::npos) << log.substr(0, 2000);
    EXPECT_EQ(log.find("[interp_cap]"), std::string::npos) << log.substr(0, 2000);
    // Each frame its share of console time; a transfer may run past a
    // frame's end, and the next frame is the shorter for it.
    EXPECT_LE(g_snes->cpu_state.master_clock - start, (uint64_t)(frames + 1) * kMasterCyclesPerFrame);
    std::string text = screen_text_join(lines);
    if (rows.size() != wanted || !modelled_rows_hold(rows)) {
        std::string out = picture_output_dir() + "/sa1_speed_test.png";
        picture_write_png(out.c_str(), headless_picture());
        ADD_FAILURE() << "picture in " << out;
    }
    ASSERT_EQ(rows.size(), wanted) << "screen reads \"" << text << "\"";
    for (size_t i = 0; i < wanted; i++) {
        const SpeedRow& want = kRows[i];
        EXPECT_EQ(rows[i].label, want.label) << "row " << i << " of \"" << text << "\"";
        if (want.modelled) {
            EXPECT_NEAR(rows[i].megahertz, want.megahertz, want.megahertz * 0.03) << want.label;
        } else {
            printf("%-18s %8.5f MHz, documented %5.2f MHz (%s)\n", want.label, rows[i].megahertz, want.megahertz,
                   want.reason);
        }
    }
    EXPECT_EQ(text.find("rror"), std::string::npos) << text;
}

}  // namespace
