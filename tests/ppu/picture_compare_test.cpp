// The reference-picture comparison used by the real-picture tests, checked
// on small synthetic pictures.
#include <cstdio>
#include <filesystem>

#include "tests/support/picture_compare.h"

namespace {

// Builds a picture of one colour with three bytes a pixel and no padding between rows, so pixel i
// starts at byte 3 * i.
RgbPicture solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    RgbPicture p;
    p.width = w;
    p.height = h;
    for (int i = 0; i < w * h; i++) p.rgb.insert(p.rgb.end(), {r, g, b});
    return p;
}

}  // namespace

TEST(PictureCompare, FramebufferBytesBecomeRgb) {
    // B, G, R, 0 in memory; a 3-pixel row inside a wider pitch.
    uint32_t fb[2 * 4] = {};
    fb[4 + 1] = 0x00112233;  // row 1, column 1: R $11, G $22, B $33
    // The pitch is in bytes: 4 pixels of 4 bytes make 16. The region is two pixels starting at the
    // one set above, hence 6 bytes of RGB.
    RgbPicture p = picture_from_framebuffer(fb, 4 * 4, 1, 1, 2, 1);
    ASSERT_EQ(p.rgb.size(), 6u);
    EXPECT_EQ(p.rgb[0], 0x11);
    EXPECT_EQ(p.rgb[1], 0x22);
    EXPECT_EQ(p.rgb[2], 0x33);
}

TEST(PictureCompare, CountsPixelsBeyondTheTolerance) {
    struct Case {
        const char* what;
        int dr, dg, db;
        uint64_t differing;
    };
    const Case cases[] = {
        {"equal", 0, 0, 0, 0},
        {"8 in every channel is within", 8, -8, 8, 0},
        {"9 in one channel is not", 0, 9, 0, 1},
        {"several channels count the pixel once", -9, 9, 20, 1},
    };
    // A base of 100 leaves room on both sides, so offsets from -9 to 20 give 91 to 120 and never
    // wrap in a byte.
    RgbPicture expected = solid(3, 2, 100, 100, 100);
    for (const Case& c : cases) {
        RgbPicture actual = expected;
        // In a picture 3 pixels wide, pixel 4 is row 1, column 1, and its channels are bytes 12 to
        // 14.
        actual.rgb[3 * 4 + 0] = (uint8_t)(100 + c.dr);
        actual.rgb[3 * 4 + 1] = (uint8_t)(100 + c.dg);
        actual.rgb[3 * 4 + 2] = (uint8_t)(100 + c.db);
        EXPECT_EQ(picture_count_differing(actual, expected), c.differing) << c.what;
    }
    // The result is the 6 pixels of the expected 3 by 2 picture, not the 4 of the smaller one.
    EXPECT_EQ(picture_count_differing(solid(2, 2, 0, 0, 0), solid(3, 2, 0, 0, 0)), 6u)
        << "sizes that differ count every pixel";
}

TEST(PictureCompare, PngRoundTripAndFailureWritesTheActualPicture) {
    std::string dir = picture_output_dir();
    std::string ref = dir + "/picture_compare_reference.png";
    RgbPicture expected = solid(4, 3, 10, 200, 30);
    // Changes one channel of the first pixel from 10 to 255. The plain picture compared later
    // lacks this change, which gives the single differing pixel in the message.
    expected.rgb[0] = 255;
    ASSERT_TRUE(picture_write_png(ref.c_str(), expected));
    RgbPicture loaded;
    std::string error;
    ASSERT_TRUE(picture_load_png(ref.c_str(), &loaded, &error)) << error;
    EXPECT_EQ(loaded.width, 4);
    EXPECT_EQ(loaded.rgb, expected.rgb);

    EXPECT_TRUE(picture_matches_png(expected, ref.c_str(), "picture_compare_same"));
    std::string actual_path = dir + "/picture_compare_differs.png";
    // Removes a picture left by an earlier run, so that finding the file afterwards proves this
    // comparison wrote it.
    std::remove(actual_path.c_str());
    RgbPicture actual = solid(4, 3, 10, 200, 30);
    testing::AssertionResult r = picture_matches_png(actual, ref.c_str(), "picture_compare_differs");
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("1 pixels differ"), std::string::npos) << r.message();
    EXPECT_TRUE(std::filesystem::exists(actual_path));

    // A missing reference must count as a failed comparison, never as a match.
    EXPECT_FALSE(picture_matches_png(actual, (dir + "/no_such_picture.png").c_str(), "x"));
    EXPECT_FALSE(picture_load_png((dir + "/no_such_picture.png").c_str(), &loaded, &error));
    EXPECT_FALSE(error.empty());
}
