// The machine's framebuffer: the finished frame describes what the picture
// unit drew (size, fixed pitch, the picture between widescreen margins),
// and a geometry re-points the unit only when it does not already hold it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/machine/framebuffer.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_widescreen.h"
#include "tests/support/headless_machine.h"
#include "tests/support/machine_fixture.h"

namespace {

// Checks where the picture unit draws and what the finished frame reports about it. One test
// renders the demo ROM into a plain 256-column buffer, then repeats the run for several geometries
// and compares pixel by pixel. Another walks a single picture unit through a sequence of
// geometries, each step starting from the state the previous one left. The last sets a geometry
// with no machine at all.
constexpr int kFrames = 60;

// The demo ROM rendered kFrames frames into the headless 256-column buffer.
std::vector<uint32_t> plain_render() {
    std::string why;
    // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function returning void.
    EXPECT_TRUE(headless_boot(headless_demo_rom_path(), &why)) << why;
    headless_run_frames(kFrames, 0, true);
    const uint32_t* fb = headless_framebuffer();
    // Returns a copy with no row padding, so pixel (x, y) sits at y * 256 + x whatever is rendered
    // afterwards.
    return std::vector<uint32_t>(fb, fb + 256 * 224);
}

TEST(FinishedFrame, HoldsThePictureBetweenTheMarginsAtTheFixedPitch) {
    if (headless_demo_rom_path().empty()) GTEST_SKIP() << "the demo ROM was not built";
    const std::vector<uint32_t> plain = plain_render();
    // Sorted separately because std::unique merges only adjacent equals; plain must keep its pixel
    // order for the comparison. At least five distinct colours are required, since a blank picture
    // would match almost anything.
    std::vector<uint32_t> colours(plain);
    std::sort(colours.begin(), colours.end());
    ASSERT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 4) << "the demo shows no picture yet";
    // Each width is 256 plus twice the margin: 256 + 2 * 64 = 384 and 256 + 2 * 48 = 352.
    const FrameGeometry cases[] = {
        {256, 224, 0, 0},
        {256, 224, 0, PPU_OPT_SPAN_RENDERER},
        {384, 224, 64, PPU_OPT_SPAN_RENDERER},
        {352, 224, 48, PPU_OPT_SPAN_RENDERER},
    };
    for (const FrameGeometry& g : cases) {
        std::string why;
        ASSERT_TRUE(headless_boot(headless_demo_rom_path(), &why)) << why;
        // The fill keeps pixels of an earlier case from passing as this one's, and a margin left
        // undrawn shows up as nonzero colour.
        memset(snes_framebuffer(), 0xAB, (size_t)kFramebufferPitch * kFramebufferMaxHeight);
        ASSERT_TRUE(snes_set_frame_geometry(g_snes, g));
        headless_run_frames(kFrames, 0, true);

        FinishedFrame f = snes_finished_frame();
        EXPECT_EQ(f.pixels, snes_framebuffer());
        EXPECT_EQ((std::vector<int>{f.width, f.height, f.pitch}), (std::vector<int>{g.width, g.height, 1024 * 4}))
            << g.width;
        int wrong_picture = 0, wrong_margin = 0;
        for (int y = 0; y < 224; y++) {
            // The pitch is in bytes: 4096 / 4 steps 1024 pixels per row, however narrow the
            // picture is.
            const uint32_t* row = f.pixels + (size_t)y * (f.pitch / 4);
            for (int x = 0; x < f.width; x++) {
                // With margin 64, x = 64 gives column 0 and x = 319 column 255; x = 63 and x = 320
                // fall in the margins, where the top byte is ignored.
                int col = x - (int)g.margin;
                if (col >= 0 && col < 256) wrong_picture += row[x] != plain[(size_t)y * 256 + col];
                else wrong_margin += (row[x] & 0xFFFFFF) != 0;
            }
        }
        EXPECT_EQ(wrong_picture, 0) << "width " << g.width;
        EXPECT_EQ(wrong_margin, 0) << "width " << g.width;
    }
}

TEST(FrameGeometry, RepointsThePictureUnitOnlyWhenItDoesNotHoldIt) {
    TestMachine m;
    Ppu* ppu = m.snes.ppu;
    const FrameGeometry plain = {256, 224, 0, 0};
    const FrameGeometry spans = {256, 224, 0, PPU_OPT_SPAN_RENDERER | PPU_OPT_NO_SPRITE_LIMITS};
    const FrameGeometry wide = {384, 224, 64, PPU_OPT_SPAN_RENDERER};
    // One row is enough, as this test runs no frames and needs only a different address.
    uint32_t elsewhere[256];
    // The order of the steps matters: repointed depends on what the unit holds after the preceding
    // step and the optional before hook.
    struct Step {
        const char* what;
        void (*before)(Ppu* ppu, uint32_t* elsewhere);
        const FrameGeometry* geometry;
        bool repointed;
    } steps[] = {
        {"first geometry", nullptr, &plain, true},
        {"same again", nullptr, &plain, false},
        {"render options change", nullptr, &spans, true},
        {"same again", nullptr, &spans, false},
        {"margin change", nullptr, &wide, true},
        {"same again", nullptr, &wide, false},
        {"a title hook set the same margin", [](Ppu* p, uint32_t*) { ppu_set_widescreen_margin(p, 64); }, &wide,
         false},
        {"a reset cleared the margin", [](Ppu* p, uint32_t*) { ppu_reset(p); }, &wide, true},
        {"the unit was pointed elsewhere",
         [](Ppu* p, uint32_t* e) { ppu_set_output(p, e, 256 * 4, PPU_OPT_SPAN_RENDERER); }, &wide, true},
        {"back to the plain picture", nullptr, &plain, true},
    };
    for (const Step& s : steps) {
        if (s.before) s.before(ppu, elsewhere);
        EXPECT_EQ(snes_set_frame_geometry(&m.snes, *s.geometry), s.repointed) << s.what;
        EXPECT_EQ(ppu->framebuffer, snes_framebuffer()) << s.what;
        EXPECT_EQ((std::vector<uint32_t>{ppu->pitch, ppu->options, ppu->ws_margin, ppu->ws_left, ppu->ws_right}),
                  (std::vector<uint32_t>{1024 * 4, s.geometry->render_options, s.geometry->margin, 0, 0}))
            << s.what;
        // The finished frame must match the geometry even on steps that leave the unit alone.
        FinishedFrame f = snes_finished_frame();
        EXPECT_EQ((std::vector<int>{f.width, f.height}), (std::vector<int>{s.geometry->width, s.geometry->height}))
            << s.what;
    }
}

TEST(FrameGeometry, WithoutAMachineOnlyTheFinishedFrameFollows) {
    const FrameGeometry g = {352, 224, 48, 1};
    EXPECT_FALSE(snes_set_frame_geometry(nullptr, g));
    FinishedFrame f = snes_finished_frame();
    EXPECT_EQ((std::vector<int>{f.width, f.height, f.pitch}), (std::vector<int>{352, 224, 1024 * 4}));
    EXPECT_EQ(f.pixels, snes_framebuffer());
}

}  // namespace
