/*
 * Builds whole BMP files in memory from 32-bit pixel rows. Both writers check the size, allocate a
 * zeroed vector, let bmp_header fill its first 54 bytes and copy the rows in behind it. They
 * differ in row order, which the sign of the height passed to the header must match.
 */
#include "diagnostics/bmp_file.h"

#include <cstring>

#include "runtime/common/little_endian.h"

void bmp_header(uint8_t* out, int32_t width, int32_t height, int bits) {
    // Negating in 64 bits keeps the smallest int32_t from overflowing.
    const uint32_t rows = (uint32_t)(height < 0 ? -(int64_t)height : height);
    const uint32_t image = bmp_row_bytes(width, bits) * rows;
    memset(out, 0, kBmpHeaderSize);
    out[0] = 'B';
    out[1] = 'M';
    put_u32(out + 2, (uint32_t)kBmpHeaderSize + image);
    put_u32(out + 10, (uint32_t)kBmpHeaderSize);
    put_u32(out + 14, 40);
    put_u32(out + 18, (uint32_t)width);
    put_u32(out + 22, (uint32_t)height);
    put_u16(out + 26, 1);
    put_u16(out + 28, (uint32_t)bits);
    put_u32(out + 34, image);
}

static bool size_ok(int32_t pitch, int32_t width, int32_t height) {
    // The width limit is tested before width * 4, so the product stays within 65536; at the
    // largest size the pixels take 1 GiB, which still fits the header's 32-bit fields.
    return width >= 1 && width <= 16384 && height >= 1 && height <= 16384 && pitch >= width * 4;
}

std::vector<uint8_t> bmp_file_32(const void* pixels, int32_t pitch, int32_t width, int32_t height) {
    if (!pixels || !size_ok(pitch, width, height)) return {};
    const size_t row = (size_t)width * 4;
    std::vector<uint8_t> file(kBmpHeaderSize + row * (size_t)height);
    bmp_header(file.data(), width, -height, 32);
    const uint8_t* in = static_cast<const uint8_t*>(pixels);
    for (int32_t y = 0; y < height; y++) memcpy(&file[kBmpHeaderSize + row * y], in + (size_t)pitch * y, row);
    return file;
}

std::vector<uint8_t> bmp_file_24(const void* pixels, int32_t pitch, int32_t width, int32_t height) {
    if (!pixels || !size_ok(pitch, width, height)) return {};
    // Width 3 needs 9 bytes, stored as 12.
    const size_t row = bmp_row_bytes(width, 24);
    std::vector<uint8_t> file(kBmpHeaderSize + row * (size_t)height);  // zeroed padding
    bmp_header(file.data(), width, height, 24);
    const uint8_t* in = static_cast<const uint8_t*>(pixels);
    for (int32_t y = 0; y < height; y++) {
        const uint8_t* src = in + (size_t)pitch * (height - 1 - y);
        uint8_t* dst = &file[kBmpHeaderSize + row * y];
        for (int32_t x = 0; x < width; x++) memcpy(dst + x * 3, src + x * 4, 3);
    }
    return file;
}
