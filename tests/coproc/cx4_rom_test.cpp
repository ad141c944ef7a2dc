// The CX4 test cartridge runs from reset until its screen settles: every
// row of its table must read PASS, read off the picture through the ROM's
// own font, so the result comes through the HG51B core, its data ROM, the
// S-CPU window and the picture unit together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "tests/support/headless_machine.h"
#include "tests/support/picture_compare.h"
#include "tests/support/screen_text.h"

namespace {

std::vector<std::string> screen_lines() {
    const Ppu* ppu = g_snes->ppu;
    // Background 3 of mode 1; colour 1 is the letters' black shadow.
    return screen_text_lines(headless_picture(), ppu->vram, (uint32_t)(ppu->regs.bg34nba & 0x0F) << 12, 0x0C);
}

TEST(Cx4Rom, EveryRowPasses) {
    std::string rom = headless_rom_path("cx4/cx4test.sfc");
    if (rom.empty()) GTEST_SKIP() << "test ROM cx4/cx4test.sfc not found";
    std::string why;
    ASSERT_TRUE(headless_boot(rom, &why)) << why;

    // Settled: the same text twice in a row, half a second apart.
    std::vector<std::string> lines, previous;
    for (int frame = 0; frame < 1200; frame += 30) {
        headless_run_frames(29);
        headless_run_frames(1, 0, true);
        lines = screen_lines();
        if (!lines.empty() && lines == previous) break;
        previous = lines;
    }
    std::string out = picture_output_dir() + "/cx4_cx4test.png";
    picture_write_png(out.c_str(), headless_picture());

    // A row is a name, a leader of dots and its verdict.
    std::vector<std::string> rows, failing;
    for (const std::string& line : lines) {
        if (line.find(" ....") == std::string::npos) continue;
        rows.push_back(line);
        if (line.size() < 4 || line.compare(line.size() - 4, 4, "PASS") != 0) failing.push_back(line);
    }
    EXPECT_FALSE(rows.empty()) << "no result rows on \"" << screen_text_join(lines) << "\"; picture in " << out;
    EXPECT_TRUE(failing.empty()) << "failing rows: " << screen_text_join(failing) << "; picture in " << out;
}

}  // namespace
