// The span renderer against the per-pixel renderer over every frame of the
// picture test ROMs: each frame is drawn by both and every line compared
// (lines of BG modes 4 and 6 go to the per-pixel renderer either way). A
// difference prints the registers the line was drawn with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/exec/frame_driver.h"
#include "runtime/machine/dma.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_journal.h"
#include "runtime/ppu/ppu_render.h"
#include "tests/support/headless_machine.h"

namespace {

constexpr int kFrames = 120;

std::vector<std::string> picture_roms() {
    std::vector<std::string> roms;
    const char* probe = "peterlemon/misc/HelloWorld.sfc";
    std::string root = headless_rom_path(probe);
    if (root.empty()) return roms;
    root.resize(root.size() - strlen(probe));
    std::error_code ec;
    for (const char* dir : {"peterlemon/misc", "peterlemon/ppu"})
        for (auto it = std::filesystem::recursive_directory_iterator(root + dir, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->path().extension() == ".sfc")
                roms.push_back(std::filesystem::relative(it->path(), root).string());
    std::sort(roms.begin(), roms.end());
    return roms;
}

// Draws the frame again as the render loop does, up to line L, and
// describes the registers line L is drawn with. The field parity is put
// back first, since line 0's bookkeeping toggles it.
std::string state_at_line(int line) {
    Ppu* ppu = g_snes->ppu;
    ppu->field ^= 1;
    ppu_journal_restore(ppu);
    dma_hdma_init(g_snes->dma);
    dma_hdma_line(g_snes->dma);
    ppu_render_line(ppu, 0);
    for (int l = 1; l < line; l++) {
        ppu_journal_replay_to_line(ppu, l - 1);
        uint8_t hdmaen = 0;
        if (ppu_journal_take_hdmaen(ppu, &hdmaen)) dma_enable(g_snes->dma, hdmaen, true);
        ppu_render_line(ppu, l);
        dma_hdma_line(g_snes->dma);
    }
    ppu_journal_replay_to_line(ppu, line - 1);
    const PpuRegisterBlock& r = ppu->regs;
    char text[1024];
    snprintf(text, sizeof text,
             "  BGMODE %02X MOSAIC %02X (start %u) BGSC %02X %02X %02X %02X NBA %02X %02X SETINI %02X INIDISP %02X\n"
             "  HOFS %03X %03X %03X %03X VOFS %03X %03X %03X %03X\n"
             "  TM %02X TS %02X TMW %02X TSW %02X W12SEL %02X W34SEL %02X WOBJSEL %02X WH %d %d %d %d LOG %02X %02X\n"
             "  CGWSEL %02X CGADSUB %02X COLDATA %04X OBSEL %02X OAMADD %02X %02X",
             r.bgmode, r.mosaic, ppu->mosaic_start_line, r.bgsc[0], r.bgsc[1], r.bgsc[2], r.bgsc[3], r.bg12nba,
             r.bg34nba, r.setini, r.inidisp, r.hofs[0], r.hofs[1], r.hofs[2], r.hofs[3], r.vofs[0], r.vofs[1],
             r.vofs[2], r.vofs[3], r.tm, r.ts, r.tmw, r.tsw, r.w12sel, r.w34sel, r.wobjsel, r.wh[0], r.wh[1],
             r.wh[2], r.wh[3], r.wbglog, r.wobjlog, r.cgwsel, r.cgadsub, r.coldata, r.obsel, r.oamaddl, r.oamaddh);
    ppu_journal_replay_rest(ppu);
    return text;
}

class SpanRomDifferential : public ::testing::TestWithParam<std::string> {};

TEST_P(SpanRomDifferential, EveryFrameDrawsAlike) {
    std::string path = headless_rom_path(GetParam().c_str());
    if (path.empty()) GTEST_SKIP() << "test ROM " << GetParam() << " not found";
    std::string why;
    ASSERT_TRUE(headless_boot(path, &why)) << why;
    std::vector<uint32_t> per_pixel(256 * 224);
    // Under the sanitizers every fourth frame is compared (the others are
    // still run and drawn); Release compares them all.
#ifdef TESSERA_SANITIZED_BUILD
    const int stride = 4;
#else
    const int stride = 1;
#endif
    for (int frame = 1; frame <= kFrames; frame++) {
        headless_set_render_options(0);
        headless_run_frames(1, 0, true);
        if (frame % stride) continue;
        std::copy(headless_framebuffer(), headless_framebuffer() + 256 * 224, per_pixel.begin());
        headless_set_render_options(PPU_OPT_SPAN_RENDERER);
        g_snes->ppu->field ^= 1;  // the same field again
        snes_render_visible_lines();
        const uint32_t* span = headless_framebuffer();
        for (int row = 0; row < 224; row++) {
            int x = 0;
            while (x < 256 && span[row * 256 + x] == per_pixel[row * 256 + x]) x++;
            if (x == 256) continue;
            FAIL() << GetParam() << " frame " << frame << " line " << row + 1 << " column " << x << ": span "
                   << std::hex << span[row * 256 + x] << " per-pixel " << per_pixel[row * 256 + x] << std::dec
                   << "\n"
                   << state_at_line(row + 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roms, SpanRomDifferential, ::testing::ValuesIn(picture_roms()), [](const auto& info) {
    std::string name = info.param;
    name = name.substr(name.rfind('/') + 1);
    name = name.substr(0, name.size() - 4);
    for (char& ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return name;
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SpanRomDifferential);

}  // namespace
