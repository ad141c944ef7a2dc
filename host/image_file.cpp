#include "host/image_file.h"

#include <string>

#include "runtime/common/os.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_MAX_DIMENSIONS 65536
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// The system's JPEG decoder writes past its Huffman tables when a DHT
// table declares more than 256 codes: such files are refused first. Every
// FF C4 is checked, wherever it stands, so no reading of the stream can
// reach one the check did not see.
// What the decoder takes for a JPEG (it tries that format first): FF, any
// number of fill FFs, then the start-of-image D8.
bool looks_like_jpeg(const std::vector<uint8_t>& d) {
    if (d.empty() || d[0] != 0xFF) return false;
    size_t i = 1;
    while (i < d.size() && d[i] == 0xFF) i++;
    return i < d.size() && d[i] == 0xD8;
}

bool jpeg_huffman_tables_fit(const std::vector<uint8_t>& d) {
    const size_t n = d.size();
    for (size_t i = 0; i + 4 <= n; i++) {
        if (d[i] != 0xFF || d[i + 1] != 0xC4) continue;
        size_t end = i + 2 + ((size_t)d[i + 2] << 8 | d[i + 3]);
        for (size_t at = i + 4; at < n && at < end;) {
            // The decoder reads bytes past the end of the file as 0.
            size_t codes = 0;
            for (size_t k = 1; k <= 16 && at + k < n; k++) codes += d[at + k];
            if (codes > 256) return false;
            at += 17 + codes;
        }
    }
    return true;
}

bool size_fits(int w, int h, int64_t max_pixels, int32_t max_side) {
    return w > 0 && h > 0 && (int64_t)w * h <= max_pixels && w <= max_side && h <= max_side;
}

}  // namespace

ImageFileResult image_file_decode(const char* path, int32_t channels, int64_t max_pixels, int32_t max_side,
                                  ImageFile* out) {
    if (!path || !out) return ImageFileResult::unreadable;
    int64_t file_size = os_file_size(path);
    if (file_size <= 0 || file_size > kMaxImageFileBytes) return ImageFileResult::unreadable;
    std::vector<uint8_t> file;
    std::string error;
    if (!os_read_file(path, kMaxImageFileBytes, &file, &error) || file.empty())
        return ImageFileResult::unreadable;
    if (looks_like_jpeg(file) && !jpeg_huffman_tables_fit(file)) return ImageFileResult::unreadable;
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(file.data(), (int)file.size(), &w, &h, &n)) return ImageFileResult::unreadable;
    if (!size_fits(w, h, max_pixels, max_side)) {
        out->width = w;
        out->height = h;
        return ImageFileResult::too_large;
    }
    unsigned char* pixels = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, channels);
    if (!pixels) return ImageFileResult::unreadable;
    // The decoder may see another size than the header promised.
    ImageFileResult result = ImageFileResult::too_large;
    out->width = w;
    out->height = h;
    if (size_fits(w, h, max_pixels, max_side)) {
        out->channels = channels ? channels : n;
        out->pixels.assign(pixels, pixels + (size_t)w * (size_t)h * (size_t)out->channels);
        result = ImageFileResult::decoded;
    }
    stbi_image_free(pixels);
    return result;
}
