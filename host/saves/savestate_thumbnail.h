// The 128 x 112 picture kept beside a slot file (the slot path + ".thumb"):
// "STHB", width, height, then the pixels row by row from the top in the
// framebuffer's format with the alpha byte forced to 0xFF.
#pragma once
#include <cstdint>

constexpr int32_t kThumbWidth = 128;
constexpr int32_t kThumbHeight = 112;
constexpr uint64_t kThumbFileBytes = 12 + (uint64_t)kThumbWidth * kThumbHeight * 4;  // 57,356

// Nearest neighbour of a width x height picture whose rows lie pitch bytes apart.
void savestate_thumbnail_scale(const uint32_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t* thumb);
bool savestate_thumbnail_write(const char* slot_path, const uint32_t* thumb);
// False unless the file holds the whole header and every pixel.
bool savestate_thumbnail_read(const char* slot_path, uint32_t* thumb);
