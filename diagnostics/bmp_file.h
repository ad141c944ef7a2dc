// Uncompressed BMP pictures of 32-bit pixels (blue, green, red, fourth
// byte): the one writer of the frame dumps, the state dump and the
// screenshots.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kBmpHeaderSize = 54;

// Bytes of one stored row: width pixels of bits / 8 bytes, padded to 4.
inline uint32_t bmp_row_bytes(int32_t width, int bits) { return ((uint32_t)width * (uint32_t)(bits / 8) + 3u) & ~3u; }

// The file and information headers; a negative height stores the top row
// first, a positive one the bottom row first. bits is 24 or 32.
void bmp_header(uint8_t* out, int32_t width, int32_t height, int bits);

// The whole file of a picture held as rows pitch bytes apart: 32 bits top
// row first (pixels as they are held), or 24 bits bottom row first (their
// first three bytes). Empty for a size of 0 or above 16,384 either way.
std::vector<uint8_t> bmp_file_32(const void* pixels, int32_t pitch, int32_t width, int32_t height);
std::vector<uint8_t> bmp_file_24(const void* pixels, int32_t pitch, int32_t width, int32_t height);
