/*
 * Tests video arithmetic on plain numbers and pixel buffers, with no window or renderer. The
 * geometry cases run as tables of inputs and expected results, and the hit test as single points.
 * The blend test is one sequence on a single history, so each call depends on the ones before it.
 * The picture writer is checked by reading its file back byte by byte.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "host/video.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(VideoGeometry, FitKeepsTheDisplayAspect) {
    struct Case {
        int32_t w, h, ow, oh;
        bool ignore;
        uint8_t aspect;
        VideoRect r;
    };
    // Aspect 0 gives a 4:3 picture: 720 rows take 960 columns, and the 320 left over split into
    // 160 on each side. An empty output still gives a 1 x 1 rectangle.
    const Case cases[] = {
        {256, 224, 1280, 720, false, 0, {160, 0, 960, 720}},
        {256, 224, 1280, 720, true, 0, {0, 0, 1280, 720}},
        {256, 224, 512, 448, false, 1, {0, 0, 512, 448}},
        {256, 224, 0, 0, false, 0, {0, 0, 1, 1}},
        // A gap of one pixel column or less is closed.
        {256, 224, 513, 448, false, 1, {0, 0, 513, 448}},
    };
    for (const Case& c : cases) {
        VideoRect r = video_fit_rect(c.w, c.h, c.ow, c.oh, c.ignore, c.aspect);
        EXPECT_EQ(r.x, c.r.x) << c.ow << "x" << c.oh;
        EXPECT_EQ(r.y, c.r.y);
        EXPECT_EQ(r.w, c.r.w);
        EXPECT_EQ(r.h, c.r.h);
    }
}

TEST(VideoGeometry, AcceptedFrameSizesFitTheFramebuffer) {
    struct Case {
        int32_t w, h;
        bool widescreen;
        int32_t ew, eh;
    };
    // A refused size falls back to 256 x 224 as a pair, even when only one side is out of range,
    // as with 801 x 224 in widescreen.
    const Case cases[] = {{1024, 224, false, 1024, 224}, {801, 224, true, 256, 224}, {384, 224, true, 384, 224},
                          {800, 240, true, 800, 240},    {1025, 241, false, 256, 224}, {100, 0, true, 256, 224}};
    for (const Case& c : cases) {
        int32_t w = c.w, h = c.h;
        video_accept_frame_size(&w, &h, c.widescreen);
        EXPECT_EQ(w, c.ew) << c.w;
        EXPECT_EQ(h, c.eh) << c.h;
        EXPECT_LE((int64_t)w * h, (int64_t)kVideoMaxWidth * kVideoMaxHeight);
    }
}

// The results are numbered as in SDL_HitTestResult. The last flag turns even a corner into a drag
// area (1), and the flag before it overrides that with 0.
TEST(VideoHitTest, EdgesCornersAndCtrl) {
    EXPECT_EQ(video_window_hit_test(5, 5, 640, 480, false, false), 2);
    EXPECT_EQ(video_window_hit_test(5, 100, 640, 480, false, false), 9);
    EXPECT_EQ(video_window_hit_test(635, 475, 640, 480, false, false), 6);
    EXPECT_EQ(video_window_hit_test(300, 2, 640, 480, false, false), 3);
    EXPECT_EQ(video_window_hit_test(300, 200, 640, 480, false, false), 0);
    EXPECT_EQ(video_window_hit_test(5, 5, 640, 480, false, true), 1);
    EXPECT_EQ(video_window_hit_test(5, 5, 640, 480, true, true), 0);
}

TEST(FrameBlend, AveragesWithHistoryAndInPlaceLeavesHistory) {
    FrameBlendHistory* h = video_frame_blend_create();
    uint32_t a[4] = {0x00000000, 0xFFFFFFFF, 0x10203040, 0x01010101};
    uint32_t b[4] = {0x02020202, 0xFFFFFFFF, 0x30405060, 0x00000000};
    EXPECT_EQ(video_frame_blend(h, a, 2, 2, 8), 0);  // first frame only fills the history
    // The blend overwrites b with the average, so the raw frame is saved first.
    uint32_t b_copy[4];
    std::copy(b, b + 4, b_copy);
    EXPECT_EQ(video_frame_blend(h, b, 2, 2, 8), 1);
    EXPECT_EQ(b[0], 0x01010101u);
    EXPECT_EQ(b[1], 0xFFFFFFFFu);
    EXPECT_EQ(b[2], 0x20304050u);
    EXPECT_EQ(b[3], 0x00000000u);  // the fraction is dropped
    // Same frame again: averaged with the stored (unblended) b, history kept.
    uint32_t again[4];
    std::copy(b_copy, b_copy + 4, again);
    EXPECT_EQ(video_frame_blend_in_place(h, again, 2, 2, 8), 1);
    EXPECT_EQ(again[0], 0x02020202u);
    // Had the history held the blended b, this would be 0x01010101.
    EXPECT_EQ(h->pixels[0], 0x02020202u);
    // A new size invalidates the history.
    uint32_t wide[3] = {1, 2, 3};
    EXPECT_EQ(video_frame_blend_in_place(h, wide, 3, 1, 12), 0);
    EXPECT_EQ(video_frame_blend(h, wide, 2, 2, 4), 0) << "pitch below the row is refused";
    video_frame_blend_free(h);
}

TEST(VideoPpm, WritesRgbRowsAtThePitch) {
    TempDir dir;
    // Each row is three pixels, 12 bytes, for a width of two; 0xDEAD and 0xBEEF are padding that
    // must not reach the file.
    uint32_t pixels[2 * 3] = {0x00112233, 0x00445566, 0xDEAD, 0x00FF0000, 0x0000FF00, 0xBEEF};
    std::string path = dir.file("shot.ppm");
    ASSERT_TRUE(video_write_ppm(path.c_str(), pixels, 12, 2, 2, 1, false));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    char data[64];
    size_t n = fread(data, 1, sizeof data, f);
    fclose(f);
    const char header[] = "P6\n2 2\n255\n";
    // The header's terminating NUL is not counted: 11 header bytes and 12 of colour make 23.
    ASSERT_EQ(n, sizeof header - 1 + 12);
    EXPECT_EQ(std::string(data, sizeof header - 1), header);
    const uint8_t rgb[12] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF, 0, 0, 0, 0xFF, 0};
    EXPECT_EQ(0, memcmp(data + sizeof header - 1, rgb, 12));
}

}  // namespace
