// The SA-1 speed test cartridge: both CPUs' speed tables as the screen
// shows them, against the figures the cartridge's documentation gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/coproc/sa1_record.h"
#include "runtime/machine/cart.h"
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
    bool modelled;       // false: the figure needs cycles the chip model leaves out
    const char* reason;  // why an unmodelled row is only printed
};

// The SA-1 table first, then the S-CPU's, in screen order.
const SpeedRow kRows[] = {
    {"WRAMROM", 10.06, false, "the screen copy is taken while the SA-1 computes the next row"},
    {"ROMROM", 5.43, false, "the screen copy is taken while the SA-1 computes the next row"},
    {"WRAMIRAM", 10.74, true, ""},
    {"ROMIRAM", 10.74, true, ""},
    {"WRAMBWRAM", 5.37, true, ""},
    {"ROMBWRAM", 5.37, true, ""},
    {"IRAMIRAM", 3.74, false, "I-RAM waits while both processors use it"},
    {"BWRAMBWRAM", 2.68, false, "BW-RAM waits while both processors use it"},
    {"HDMAROMROM", 8.53, false, "HDMA does not hold the ROM bus against the SA-1"},
    {"HDMAWRAMROM", 10.74, false, "the WRAM|ROM jump cycle again"},
    {"DMAROMROM", 5.37, false, "DMA does not hold the ROM bus against the SA-1"},
    {"DMAROMIRAM", 10.74, false, "DMA cycles of the S-CPU side"},
    {"SCPUROMAccess", 2.60, false, "S-CPU timing is the machine's own"},
    {"SCPUWRAMAccess", 2.60, false, "S-CPU timing is the machine's own"},
    {"SCPUIRAMAccess", 3.47, false, "S-CPU timing is the machine's own"},
    {"SCPUROMAccess", 1.82, false, "S-CPU timing under HDMA is the machine's own"},
    {"SCPUWRAMAccess", 1.82, false, "S-CPU timing under HDMA is the machine's own"},
    {"SCPUIRAMAccess", 2.42, false, "S-CPU timing under HDMA is the machine's own"},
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

TEST(Sa1SpeedTest, TablesMatchTheDocumentedSpeeds) {
    std::string rom = headless_rom_path("sa1/speed_test_v51.sfc");
    if (rom.empty()) GTEST_SKIP() << "sa1/speed_test_v51.sfc not found";
    std::string why;
    ASSERT_TRUE(headless_boot(rom, &why)) << why;
    std::vector<std::string> lines;
    std::vector<ScreenRow> rows;
    const size_t wanted = sizeof kRows / sizeof kRows[0];
    // The cartridge measures every row in turn, again and again; the
    // tables are read once a second until the modelled rows hold.
    for (int second = 0; second < 20; second++) {
        headless_run_frames(59);
        headless_run_frames(1, 0, true);
        const Ppu* ppu = g_snes->ppu;
        lines = screen_text_lines_font(headless_picture(), ppu->vram, (uint32_t)(ppu->regs.bg12nba >> 4) << 12,
                                       kFont);
        rows = speed_rows(lines);
        if (rows.size() == wanted && modelled_rows_hold(rows)) break;
    }
    std::string text = screen_text_join(lines);
    if (rows.size() != wanted) {
        std::string out = picture_output_dir() + "/sa1_speed_test.png";
        picture_write_png(out.c_str(), headless_picture());
        FAIL() << "expected " << wanted << " speed rows, screen reads \"" << text << "\"; picture in " << out;
    }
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

// The figure the SA-1 program leaves in its I-RAM after each measurement
// (tens at $46, then two digits each at $44, $42 and $48), in MHz.
double sa1_figure(const Sa1* sa1) {
    const uint8_t* m = sa1->iram;
    return m[0x46] * 10.0 + m[0x44] / 10.0 + m[0x42] / 1000.0 + m[0x48] / 100000.0;
}

// The SA-1 computes each row's figure itself and the S-CPU copies it to the
// screen. The first rows' copies are taken while the SA-1 already computes
// the next row, so the screen shows digits of two rows there; the SA-1's
// own figures are read where it leaves them, one per measurement.
TEST(Sa1SpeedTest, Sa1FiguresOfTheFirstRows) {
    std::string rom = headless_rom_path("sa1/speed_test_v51.sfc");
    if (rom.empty()) GTEST_SKIP() << "sa1/speed_test_v51.sfc not found";
    std::string why;
    ASSERT_TRUE(headless_boot(rom, &why)) << why;
    const Sa1* sa1 = g_snes->cart->sa1;
    ASSERT_NE(sa1, nullptr);
    // WRAM|ROM, ROM|ROM, WRAM|I-RAM and ROM|I-RAM differ from their
    // neighbours; the two BW-RAM rows that follow are alike and are read
    // off the screen instead.
    std::vector<double> figures;
    double last = 0;
    for (int frame = 0; frame < 600 && figures.size() < 4; frame++) {
        headless_run_frames(1);
        double figure = sa1_figure(sa1);
        if (figure != last && figure > 1.0) figures.push_back(figure);
        last = figure;
    }
    ASSERT_GE(figures.size(), 2u);
    printf("WRAM|ROM           %8.5f MHz, documented 10.06 MHz (JMP takes an extra internal cycle on the SA-1)\n",
           figures[0]);
    EXPECT_NEAR(figures[1], 5.43, 5.43 * 0.03) << "ROM|ROM: the SA-1 waits while the S-CPU is on ROM";
    if (figures.size() >= 4) {
        EXPECT_NEAR(figures[2], 10.74, 10.74 * 0.03) << "WRAM|I-RAM";
        EXPECT_NEAR(figures[3], 10.74, 10.74 * 0.03) << "ROM|I-RAM";
    }
}

}  // namespace
