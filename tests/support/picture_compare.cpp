/*
 * Brings PNG files and 32-bit framebuffers into one tightly packed RGB form, three bytes a pixel
 * with no row padding, so that two pictures can be compared byte by byte. A check against a PNG
 * loads it and then continues as a check against a loaded picture: the differing pixels are
 * counted, and when there are some, the actual picture is written out and its path put into the
 * gtest message. A reference that cannot be loaded also comes back as a failed assertion.
 */
#include "tests/support/picture_compare.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

// Private copies of the decoder and encoder: nothing else in a test binary
// can clash with them.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

bool picture_load_png(const char* path, RgbPicture* out, std::string* error) {
    int w = 0, h = 0, channels = 0;
    // The last argument makes stb deliver three channels whatever the file holds; channels
    // receives the file's own number and is not used further.
    unsigned char* data = stbi_load(path, &w, &h, &channels, 3);
    if (!data) {
        *error = std::string(path) + ": " + stbi_failure_reason();
        return false;
    }
    out->width = w;
    out->height = h;
    out->rgb.assign(data, data + (size_t)w * h * 3);
    stbi_image_free(data);
    return true;
}

bool picture_write_png(const char* path, const RgbPicture& picture) {
    return stbi_write_png(path, picture.width, picture.height, 3, picture.rgb.data(), picture.width * 3) != 0;
}

RgbPicture picture_from_framebuffer(const uint32_t* framebuffer, uint32_t pitch, int x0, int y0,
                                    int width, int height) {
    RgbPicture p;
    p.width = width;
    p.height = height;
    p.rgb.resize((size_t)width * height * 3);
    for (int y = 0; y < height; y++) {
        // The pitch is in bytes, so the address is worked out on a byte pointer: x0 = 8, y0 = 2
        // and a pitch of 1024 start the first row at byte 2080. Nothing is clipped, so the
        // rectangle must lie inside the framebuffer.
        const uint8_t* row = (const uint8_t*)framebuffer + (size_t)(y0 + y) * pitch + (size_t)x0 * 4;
        for (int x = 0; x < width; x++) {
            uint8_t* dst = &p.rgb[((size_t)y * width + x) * 3];
            dst[0] = row[x * 4 + 2];
            dst[1] = row[x * 4 + 1];
            dst[2] = row[x * 4 + 0];
        }
    }
    return p;
}

uint64_t picture_count_differing(const RgbPicture& actual, const RgbPicture& expected, int tolerance) {
    // With unequal sizes there is no pixel pairing, so the larger area is returned: 256x224
    // against 256x239 gives 61184.
    if (actual.width != expected.width || actual.height != expected.height)
        return (uint64_t)std::max(actual.width * actual.height, expected.width * expected.height);
    uint64_t differing = 0;
    for (size_t i = 0; i < actual.rgb.size(); i += 3) {
        for (int c = 0; c < 3; c++) {
            // The difference has to exceed the tolerance: at 8, values 100 and 108 still match,
            // 100 and 109 do not. The break counts a pixel once however many of its channels are
            // off.
            if (std::abs((int)actual.rgb[i + c] - (int)expected.rgb[i + c]) > tolerance) {
                differing++;
                break;
            }
        }
    }
    return differing;
}

std::string picture_output_dir() {
    std::string dir = TESSERA_TEST_OUTPUT;
    std::error_code ec;
    // The error_code overload does not throw; a folder that could not be made shows up later as a
    // failed write.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

testing::AssertionResult picture_matches(const RgbPicture& actual, const RgbPicture& expected,
                                         const char* expected_name, const char* name, int tolerance) {
    uint64_t differing = picture_count_differing(actual, expected, tolerance);
    if (differing == 0) return testing::AssertionSuccess();
    // The name alone decides the file, so two checks with the same name overwrite each other's
    // picture.
    std::string out = picture_output_dir() + "/" + name + ".png";
    bool written = picture_write_png(out.c_str(), actual);
    testing::AssertionResult result = testing::AssertionFailure();
    result << differing << " pixels differ from " << expected_name << " (actual " << actual.width << "x"
           << actual.height << ", expected " << expected.width << "x" << expected.height << "); ";
    if (written) result << "actual picture written to " << out;
    else result << "could not write the actual picture to " << out;
    return result;
}

testing::AssertionResult picture_matches_png(const RgbPicture& actual, const char* expected_png,
                                             const char* name, int tolerance) {
    RgbPicture expected;
    std::string error;
    if (!picture_load_png(expected_png, &expected, &error))
        return testing::AssertionFailure() << "cannot load reference picture " << error;
    return picture_matches(actual, expected, expected_png, name, tolerance);
}
