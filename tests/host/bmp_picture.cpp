/*
 * Checks a BMP's header fields, then copies its pixels out with the rows flipped; on false the
 * outputs stay untouched.
 */
#include "tests/host/bmp_picture.h"

// Little-endian; the uint8_t casts keep bytes above 0x7F from sign-extending into the higher bits.
static uint32_t u32_at(const std::string& b, size_t at) {
    return (uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
           (uint32_t)(uint8_t)b[at + 3] << 24;
}

bool bmp_read(const std::string& bytes, int* w, int* h, std::vector<uint32_t>* pixels) {
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    uint32_t offset = u32_at(bytes, 10);
    int32_t width = (int32_t)u32_at(bytes, 18), height = (int32_t)u32_at(bytes, 22);
    uint16_t bits = (uint8_t)bytes[28] | (uint16_t)(uint8_t)bytes[29] << 8;
    // A negative height marks rows stored top-down, so it is refused here.
    if (width < 1 || height < 1 || bits != 32 || u32_at(bytes, 30) != 0) return false;
    if (bytes.size() < offset + (size_t)width * height * 4) return false;
    pixels->assign((size_t)width * height, 0);
    for (int32_t y = 0; y < height; y++) {
        // The file's last row is the picture's top: with height 3, y 0 reads stored row 2.
        size_t row = offset + (size_t)(height - 1 - y) * width * 4;
        for (int32_t x = 0; x < width; x++) {
            size_t p = row + (size_t)x * 4;
            (*pixels)[(size_t)y * width + x] =
                (uint32_t)(uint8_t)bytes[p] | (uint32_t)(uint8_t)bytes[p + 1] << 8 | (uint32_t)(uint8_t)bytes[p + 2] << 16;
        }
    }
    *w = width;
    *h = height;
    return true;
}
