// Image files from outside (PNG, JPEG, TGA, BMP): read whole under a size
// cap, their size taken from the header before anything is decoded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ImageFile {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;  // of the pixels held: 1 grey .. 4 RGBA
    std::vector<uint8_t> pixels;
};

// No picture this program reads comes near this.
constexpr int64_t kMaxImageFileBytes = 256ll << 20;

enum class ImageFileResult { decoded, unreadable, too_large };

// `channels` 0 keeps the file's own count. A picture with more than
// max_pixels pixels or a side past max_side is too_large, with its header
// size left in width and height; an unreadable one says why in *why.
ImageFileResult image_file_decode(const char* path, int32_t channels, int64_t max_pixels, int32_t max_side,
                                  ImageFile* out, std::string* why = nullptr);
