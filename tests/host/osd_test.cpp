// The overlay drawing primitives and the on-screen display's images: the
// two glyph tables, clipping at every edge, the blend rule, the panel's
// sizes and expiry, the frame-rate line and the volume bar.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/osd.h"
#include "host/overlay_draw.h"
#include "host/video.h"

namespace {

struct Canvas {
    int32_t w, h;
    std::vector<uint32_t> px;
    Canvas(int32_t w_, int32_t h_, uint32_t fill = 0) : w(w_), h(h_), px((size_t)w_ * h_, fill) {}
    uint32_t at(int32_t x, int32_t y) const { return px[(size_t)y * w + x]; }
    int count(uint32_t c) const {
        int n = 0;
        for (uint32_t p : px) n += p == c;
        return n;
    }
};

std::vector<uint32_t> text_picture(const char* text, bool full) {
    Canvas c(160, 20);
    if (full) osd_draw_text_scaled(c.px.data(), c.w, c.h, 0, 0, text, 1);
    else overlay_draw_text(c.px.data(), c.w, c.h, 0, 0, text, 1, 2);
    return c.px;
}

TEST(OverlayText, FoldsCaseAndReplacesWhatTheTableLacks) {
    struct Case {
        const char* drawn;
        const char* same_as;
        bool full;
    };
    const Case cases[] = {
        {"save", "SAVE", false},     // lower case folded onto capitals
        {"\t{~", "???", false},      // tab and characters above 90
        {"a\x7f", "a?", true},       // the full table keeps lower case, refuses 127
        {"\x01", "?", true},
    };
    for (const Case& c : cases) EXPECT_EQ(text_picture(c.drawn, c.full), text_picture(c.same_as, c.full)) << c.drawn;
    EXPECT_NE(text_picture("a", true), text_picture("A", true));
}

TEST(OverlayText, GlyphBitsLandWhereTheTableSays) {
    Canvas c(16, 16);
    overlay_draw_text(c.px.data(), c.w, c.h, 0, 0, "A", 0xffffffff, 1);
    const uint8_t* a = &kOverlayGlyphsUpper[('A' - kGlyphFirst) * 8];
    for (int row = 0; row < 8; row++)
        for (int bit = 0; bit < 8; bit++) EXPECT_EQ(c.at(bit, row) != 0, ((a[row] >> bit) & 1) != 0);
    // The scaled form: 2 x 2 blocks, offsets counted in unscaled units.
    Canvas s(64, 32);
    osd_draw_text_scaled(s.px.data(), s.w, s.h, 1, 1, "A", 0xffffffff);
    const uint8_t* fa = &kOverlayGlyphsFull[('A' - kGlyphFirst) * 8];
    EXPECT_EQ(memcmp(a, fa, 8), 0);
    for (int row = 0; row < 8; row++)
        for (int bit = 0; bit < 8; bit++)
            EXPECT_EQ(s.at(2 * (1 + bit) + 1, 2 * (1 + row) + 1) != 0, ((fa[row] >> bit) & 1) != 0);
}

TEST(OverlayText, ScaledTextStopsAtSixtyFourCharacters) {
    std::string long_text(80, 'I');
    Canvas c(2 * 8 * 80, 16);
    osd_draw_text_scaled(c.px.data(), c.w, c.h, 0, 0, long_text.c_str(), 1);
    int last_drawn = -1;
    for (int x = 0; x < c.w; x++)
        for (int y = 0; y < c.h; y++)
            if (c.at(x, y)) last_drawn = x;
    EXPECT_LT(last_drawn, 2 * 8 * 64);
    EXPECT_GT(last_drawn, 2 * 8 * 63);
}

TEST(OverlayShapes, ClipAtEveryEdge) {
    struct Case {
        int32_t x, y, w, h;
        int expected;
    };
    // A 10 x 8 canvas; rectangles hanging over each edge and the corners.
    const Case rects[] = {
        {-3, 2, 5, 2, 4}, {8, 2, 5, 2, 4}, {2, -3, 2, 5, 4}, {2, 6, 2, 5, 4},
        {-5, -5, 100, 100, 80}, {10, 0, 3, 3, 0}, {0, 8, 3, 3, 0}, {3, 3, 0, 4, 0},
    };
    for (const Case& r : rects) {
        Canvas c(10, 8);
        overlay_fill_rect(c.px.data(), c.w, c.h, r.x, r.y, r.w, r.h, 7);
        EXPECT_EQ(c.count(7), r.expected) << r.x << "," << r.y;
    }
    // A radius-2 disc has 13 pixels; centred on each corner a quarter plus
    // its two half-axes remain (6 pixels).
    const int32_t corners[][2] = {{0, 0}, {9, 0}, {0, 7}, {9, 7}};
    for (const auto& k : corners) {
        Canvas c(10, 8);
        overlay_fill_disc(c.px.data(), c.w, c.h, k[0], k[1], 2, 7);
        EXPECT_EQ(c.count(7), 6);
    }
    Canvas whole(10, 8);
    overlay_fill_disc(whole.px.data(), whole.w, whole.h, 5, 4, 2, 7);
    EXPECT_EQ(whole.count(7), 13);
    Canvas outline(10, 8);
    overlay_draw_frame(outline.px.data(), outline.w, outline.h, -1, 1, 6, 4, 7);
    EXPECT_EQ(outline.count(7), 5 + 5 + 2);  // top, bottom, right column; the left is off the canvas
    // A key cap: outer ring in the colour, dark inside, glyph in the colour.
    Canvas key(24, 24);
    overlay_draw_key_glyph(key.px.data(), key.w, key.h, 0, 0, 'A', 0xff00ff00);
    EXPECT_EQ(key.at(0, 9), 0xff00ff00u);
    EXPECT_EQ(key.at(9, 2), 0xff171b25u);
}

TEST(OverlayBlit, AlphaSkipsCopiesOrBlends) {
    const uint32_t src[4] = {0x00ffffff, 0xff123456, 0x80ffffff, 0x80ff0000};
    Canvas c(4, 1, 0xff000000);
    c.px[0] = 0xff0a0b0c;
    overlay_blit_scaled_alpha(c.px.data(), 16, 4, 1, src, 4, 1, 0, 0, 4, 1);
    EXPECT_EQ(c.at(0, 0), 0xff0a0b0cu);
    EXPECT_EQ(c.at(1, 0), 0xff123456u);
    EXPECT_EQ(c.at(2, 0), 0xff808080u);
    EXPECT_EQ(c.at(3, 0), 0xff800000u);
}

TEST(OverlayBlit, ScalesAndClipsAtTheEdges) {
    const uint32_t src[4] = {0xff000001, 0xff000002, 0xff000003, 0xff000004};  // 2 x 2
    Canvas c(3, 3);
    overlay_blit_scaled_alpha(c.px.data(), 12, 3, 3, src, 2, 2, -2, -2, 4, 4);
    EXPECT_EQ(c.at(0, 0), 0xff000004u);
    EXPECT_EQ(c.at(1, 1), 0xff000004u);
    EXPECT_EQ(c.at(2, 2), 0u);
    Canvas wide(8, 2);
    overlay_blit_letterboxed(wide.px.data(), 32, 8, 2, src, 2, 2);  // fits as 2 x 2 at x = 3
    EXPECT_EQ(wide.at(2, 0), 0u);
    EXPECT_EQ(wide.at(3, 0), 0xff000001u);
    EXPECT_EQ(wide.at(4, 1), 0xff000004u);
    EXPECT_EQ(wide.at(5, 0), 0u);
    std::vector<uint32_t> big(6 * 4);
    overlay_scale_nearest(big.data(), 24, 6, 4, src, 8, 2, 2);
    EXPECT_EQ(big[0], 0xff000001u);
    EXPECT_EQ(big[3], 0xff000002u);
    EXPECT_EQ(big[2 * 6 + 5], 0xff000004u);
}

struct PanelShown {
    int shown;
    int32_t w, h;
};
PanelShown panel() {
    const uint32_t* px;
    PanelShown p;
    p.shown = osd_get_panel_image(&px, &p.w, &p.h);
    return p;
}

class OsdTest : public testing::Test {
protected:
    void SetUp() override { osd_reset(); }
};

TEST_F(OsdTest, PanelSizesFollowWhatIsShown) {
    EXPECT_EQ(panel().shown, 0);
    osd_set_turbo(true);  // meter hidden: "TURBO" only
    PanelShown p = panel();
    EXPECT_EQ(p.shown, 1);
    EXPECT_EQ(p.w, 16 * 5 + 8);
    EXPECT_EQ(p.h, 24);
    osd_set_turbo(false);
    EXPECT_EQ(panel().shown, 0);
    osd_show_toast(std::string(100, 'x').c_str(), 0);
    EXPECT_EQ(strlen(g_osd.toast), 63u);
    EXPECT_EQ(panel().w, 16 * 31 + 8);
    EXPECT_EQ(panel().h, 60);
    osd_set_fps_visible(true);
    osd_set_turbo(true);
    EXPECT_STREQ(g_osd.fps_line, "0 FPS  TURBO");
    EXPECT_EQ(panel().h, 78);
    osd_show_toast("", 100);  // ignored
    osd_show_toast(nullptr, 100);
    EXPECT_EQ(strlen(g_osd.toast), 63u);
    osd_show_toast("Slot 3 saved", 0);
    EXPECT_EQ(panel().h, 42);
}

// A toast longer than a line of the narrowest frame goes on to the next
// lines, broken at a blank, so that it is read whole inside the frame.
TEST_F(OsdTest, ALongToastGoesOnToMoreLinesInsideTheFrame) {
    struct Case {
        std::string text;
        int32_t longest_line, lines;
    };
    const Case cases[] = {
        {std::string(31, 'x'), 31, 1},
        {"Slot 4 load failed: not a save state", 30, 2},  // "... not a save" / "state"
        {"Slot 12 load failed: state version 99: newer than this program", 27, 3},
        {std::string(20, 'a') + " " + std::string(40, 'b'), 31, 3},  // a word longer than a line is cut
        {std::string(63, 'x'), 31, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        osd_show_toast(c.text.c_str(), 0);
        PanelShown p = panel();
        EXPECT_EQ(p.w, 16 * c.longest_line + 8);
        EXPECT_EQ(p.h, 18 * c.lines + 6);
        // Drawn at half size on the 256-pixel frame, within its edges.
        Canvas frame(256, 224, 0xff000000);
        video_draw_osd(frame.px.data(), 256 * 4, 256, 224, 2);
        EXPECT_EQ(frame.at(2 + p.w / 2 - 1, 2), 0xff202020u);
        EXPECT_LE(2 + p.w / 2, 254);
        // Each line has its text: white in the middle rows of its band.
        const uint32_t* px;
        int32_t w, h;
        osd_get_panel_image(&px, &w, &h);
        for (int line = 0; line < c.lines; line++) {
            int white = 0;
            for (int y = 4 + 18 * line; y < 20 + 18 * line; y++)
                for (int x = 0; x < w; x++) white += px[y * w + x] == 0xffffffffu;
            EXPECT_GT(white, 0) << "line " << line;
        }
    }
}

TEST_F(OsdTest, ToastsReplaceEachOtherAndExpire) {
    osd_toast_slot_saved(3);
    EXPECT_STREQ(g_osd.toast, "Slot 3 saved");
    uint32_t now = SDL_GetTicks();
    EXPECT_GE((int32_t)(g_osd.toast_expiry - now), 1990);
    osd_show_toast("Quick state saved", -5);
    EXPECT_STREQ(g_osd.toast, "Quick state saved");
    EXPECT_LE((int32_t)(g_osd.toast_expiry - SDL_GetTicks()), 2000);
    osd_toast_slot_empty(5);
    EXPECT_STREQ(g_osd.toast, "Slot 5 empty");
    osd_toast_slot_loaded(12);
    EXPECT_STREQ(g_osd.toast, "Slot 12 loaded");
    g_osd.toast_expiry = SDL_GetTicks();  // due now
    EXPECT_EQ(panel().shown, 0);
    EXPECT_EQ(g_osd.toast[0], 0);
}

TEST_F(OsdTest, FpsMeanOverTheSamplesSoFar) {
    osd_set_fps_visible(true);
    for (int i = 0; i < 4; i++) {
        osd_fps_tick();
        SDL_Delay(5);
    }
    EXPECT_EQ(g_osd.sample_index, 3);
    int fps = atoi(g_osd.fps_line);
    EXPECT_GT(fps, 20);    // about 190 per second with 5 ms sleeps
    EXPECT_LT(fps, 1000);
    osd_toggle_fps();
    EXPECT_EQ(g_osd.fps_line[0], 0);
    EXPECT_EQ(panel().shown, 0);
    osd_toggle_fps();  // switching on starts the samples afresh
    EXPECT_EQ(g_osd.sample_index, 0);
    EXPECT_STREQ(g_osd.fps_line, "0 FPS");
}

int lit_track_rows(int32_t volume) {
    osd_show_volume(volume);
    const uint32_t* px;
    int32_t w, h;
    EXPECT_EQ(osd_get_volume_image(&px, &w, &h), 1);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 160);
    int rows = 0;
    for (int y = 4; y < 132; y++) rows += px[y * w + 22] == 0xffffffffu;
    return rows;
}

TEST_F(OsdTest, VolumeBarFillsTheTrack) {
    EXPECT_EQ(lit_track_rows(100), 128);
    EXPECT_EQ(lit_track_rows(1), 2);
    EXPECT_EQ(lit_track_rows(0), 0);
    EXPECT_EQ(lit_track_rows(250), 128);  // clamped
    EXPECT_EQ(g_osd.volume, 100);
    g_osd.volume_expiry = SDL_GetTicks();
    const uint32_t* px;
    int32_t w, h;
    EXPECT_EQ(osd_get_volume_image(&px, &w, &h), 0);
    EXPECT_EQ(px, nullptr);
}

TEST_F(OsdTest, DrawnOverTheFrameAtTheCorners) {
    osd_show_toast("HI", 0);
    osd_show_volume(50);
    Canvas frame(256, 224, 0xff000000);
    video_draw_osd(frame.px.data(), 256 * 4, 256, 224, 2);
    // Panel 40 x 24 halved at (2, 2); volume 30 x 80 at the right, centred.
    EXPECT_EQ(frame.at(2, 2), 0xff202020u);
    EXPECT_EQ(frame.at(1, 1), 0xff000000u);
    EXPECT_EQ(frame.at(21, 13), 0xff202020u);
    EXPECT_EQ(frame.at(22, 14), 0xff000000u);
    EXPECT_NE(frame.at(256 - 2 - 30, 72), 0xff000000u);
    EXPECT_EQ(frame.at(256 - 2 - 31, 72), 0xff000000u);
    EXPECT_EQ(frame.at(256 - 2 - 30, 71), 0xff000000u);
}

}  // namespace
