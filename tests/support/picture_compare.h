// Reference-picture comparison: framebuffers (B, G, R, 0 bytes per pixel)
// against PNG captures, each 8-bit channel within a tolerance, writing the
// actual picture as PNG beside the test output when they differ.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3, rows top to bottom
};

// Channel difference the captures' different 5-to-8-bit expansions allow.
constexpr int kPictureTolerance = 8;

bool picture_load_png(const char* path, RgbPicture* out, std::string* error);
bool picture_write_png(const char* path, const RgbPicture& picture);

// The rectangle of a 32-bit framebuffer at (x0, y0), pitch in bytes.
RgbPicture picture_from_framebuffer(const uint32_t* framebuffer, uint32_t pitch, int x0, int y0,
                                    int width, int height);

// Pixels whose any channel differs by more than the tolerance; every pixel
// counts as differing when the sizes differ.
uint64_t picture_count_differing(const RgbPicture& actual, const RgbPicture& expected,
                                 int tolerance = kPictureTolerance);

// Directory of the test output (created on demand).
std::string picture_output_dir();

// Compares with a picture already loaded (expected_name names it in the
// message). On a mismatch writes the actual picture to <test output>/<name>.png.
testing::AssertionResult picture_matches(const RgbPicture& actual, const RgbPicture& expected,
                                         const char* expected_name, const char* name,
                                         int tolerance = kPictureTolerance);

// Compares with a PNG file. On a mismatch writes the actual picture to
// <test output>/<name>.png and says where.
testing::AssertionResult picture_matches_png(const RgbPicture& actual, const char* expected_png,
                                             const char* name, int tolerance = kPictureTolerance);
