/*
 * Checks the sizes, rectangles and widescreen margins the title hooks derive from the display
 * aspect, with tables of cases. The hooks take their settings from g_config, and the margin hook
 * finds the picture unit through g_snes, so tests write those globals before each call. The
 * fixture puts g_config back and clears g_snes afterwards, so no case leaks into the next test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/host_config.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_widescreen.h"
#include "tests/support/test_ppu.h"
#include "title/title_hooks.h"

namespace {

class TitleHooks : public ::testing::Test {
protected:
    void SetUp() override { saved = g_config; }
    void TearDown() override {
        g_config = saved;
        // Cleared before the machine it may point at is freed.
        g_snes = nullptr;
        free(machine);
        free_test_ppu(ppu);
    }
    // A picture unit left in a PAL, 100-column widescreen state.
    void dirty_ppu() {
        ppu_set_pal_flag(ppu, 1);
        ppu_set_widescreen(ppu, 100);
    }
    HostConfig saved;
    Ppu* ppu = ppu_create();
    // calloc leaves all other fields zero, and it is why TearDown uses free rather than delete.
    Snes* machine = static_cast<Snes*>(calloc(1, sizeof(Snes)));  // only its picture unit is used
};

TEST_F(TitleHooks, OutputSizeFollowsTheDisplayAspect) {
    struct Case {
        uint8_t aspect, ignore;
        int width;
    } cases[] = {{0, 0, 256}, {1, 0, 384}, {2, 0, 352}, {3, 0, 256}, {1, 1, 256}, {2, 1, 256}};
    // The wider outputs are 256 plus a margin on both sides: 256 + 2 * 64 = 384 and 256 + 2 * 48 =
    // 352, the margins WidescreenMarginPerAspect expects for the same aspects.
    for (const Case& c : cases) {
        g_config.display_aspect = c.aspect;
        g_config.ignore_aspect_ratio = c.ignore;
        int w = 0, h = 0;
        title_output_size(1920, 1080, &w, &h);
        EXPECT_EQ(w, c.width) << int(c.aspect) << "/" << int(c.ignore);
        EXPECT_EQ(h, 224);
    }
}

TEST_F(TitleHooks, ViewportFitsTheAspectInsideTheOutput) {
    struct Case {
        uint8_t aspect, ignore;
        int ow, oh;
        TitleRect rect;
    } cases[] = {{0, 0, 1920, 1080, {240, 0, 1440, 1080}}, {1, 0, 1920, 1080, {0, 0, 1920, 1080}},
                 {2, 0, 1920, 1080, {96, 0, 1728, 1080}},  {3, 0, 1920, 1080, {0, 0, 1920, 1080}},
                 {0, 0, 800, 1000, {0, 200, 800, 600}},    {3, 0, 0, 0, {0, 0, 1, 1}},
                 // IgnoreAspectRatio stretches over the whole output, whatever the aspect.
                 {0, 1, 1920, 1080, {0, 0, 1920, 1080}},   {2, 1, 800, 1000, {0, 0, 800, 1000}}};
    // Aspect 0 is 4:3: in 1920x1080 the width is 1080 * 4 / 3 = 1440, centred at (1920 - 1440) / 2
    // = 240. In 800x1000 the width is the limit, so the height is 600 and y is 200. An empty
    // output still gives a 1x1 rectangle.
    for (const Case& c : cases) {
        g_config.display_aspect = c.aspect;
        g_config.ignore_aspect_ratio = c.ignore;
        // Starting from -1 shows up a value the hook did not write.
        int32_t x = -1, y = -1, w = -1, h = -1;
        title_viewport(256, 224, c.ow, c.oh, &x, &y, &w, &h);
        EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{c.rect.x, c.rect.y, c.rect.w, c.rect.h}))
            << "aspect " << int(c.aspect) << "/" << int(c.ignore) << " in " << c.ow << "x" << c.oh;
    }
    title_viewport(256, 224, 100, 100, nullptr, nullptr, nullptr, nullptr);  // no rectangle: nothing happens
}

TEST_F(TitleHooks, FitAspectEdgeCases) {
    struct Case {
        double ratio;
        int w, h;
        TitleRect rect;
    } cases[] = {{1.6, 1280, 1024, {0, 112, 1280, 800}}, {4.0 / 3.0, 1024, 768, {0, 0, 1024, 768}},
                 {16.0 / 9.0, 1, 1000, {0, 499, 1, 1}},  {0.0, 100, 100, {0, 0, 0, 0}},
                 {-1.0, 100, 100, {0, 0, 0, 0}},         {1.5, 0, 100, {0, 0, 0, 0}},
                 {1.5, 100, -4, {0, 0, 0, 0}}};
    // 1280 / 1.6 = 800 leaves 224 rows, half of them above: y is 112. A width of 1 at 16:9 would
    // be less than one row high, yet the height stays 1, with y = 999 / 2 = 499. A ratio or size
    // of zero or less gives an empty rectangle.
    for (const Case& c : cases) {
        TitleRect r = title_fit_aspect(c.ratio, c.w, c.h);
        EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}), (std::vector<int>{c.rect.x, c.rect.y, c.rect.w, c.rect.h}))
            << c.ratio << " in " << c.w << "x" << c.h;
    }
}

TEST_F(TitleHooks, WidescreenMarginPerAspect) {
    machine->ppu = ppu;
    g_snes = machine;
    struct Case {
        uint8_t aspect, ignore;
        uint16_t margin, extent;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 64, 0}, {2, 0, 48, 0}, {3, 0, 0, 0}, {1, 1, 0, 0}};
    for (const Case& c : cases) {
        // Dirtied again for each case, so that an expected 0 proves the hook reset the field and
        // did not just find it clear.
        dirty_ppu();
        g_config.display_aspect = c.aspect;
        g_config.ignore_aspect_ratio = c.ignore;
        title_widescreen_margin(7);
        EXPECT_EQ((std::vector<int>{ppu->pal, ppu->ws_margin, ppu->ws_left, ppu->ws_right}),
                  (std::vector<int>{0, c.margin, c.extent, c.extent}))
            << "aspect " << int(c.aspect) << "/" << int(c.ignore);
    }
    g_snes = nullptr;
    // The PAL flag and the margin of 100 set here must both outlast the call.
    dirty_ppu();
    title_widescreen_margin(8);  // no machine yet: nothing happens
    EXPECT_EQ((std::vector<int>{ppu->pal, ppu->ws_margin}), (std::vector<int>{1, 100}));
}

}  // namespace
