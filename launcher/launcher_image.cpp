#include "launcher/launcher_image.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/common/os.h"

// A private copy of the decoder, limited to the formats posters come in.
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

// Poster files are small; anything far larger is not one.
constexpr int64_t kMaxImageFileBytes = 256ll << 20;

int channel_distance(uint8_t a, uint8_t b) { return a > b ? a - b : b - a; }

// This copy of the JPEG decoder writes past its Huffman tables when a DHT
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

void apply_colour_key(LauncherImage* image, int32_t tolerance) {
    uint8_t* p = image->rgba.data();
    const uint8_t key[3] = {p[0], p[1], p[2]};
    size_t count = (size_t)image->width * (size_t)image->height;
    for (size_t i = 0; i < count; i++, p += 4)
        if (channel_distance(p[0], key[0]) <= tolerance && channel_distance(p[1], key[1]) <= tolerance &&
            channel_distance(p[2], key[2]) <= tolerance)
            p[3] = 0;
}

}  // namespace

bool launcher_image_decode(const char* path, int32_t tolerance, int32_t max_side, LauncherImage* out) {
    if (!path || !out) return false;
    int64_t file_size = os_file_size(path);
    if (file_size <= 0 || file_size > kMaxImageFileBytes) return false;
    std::vector<uint8_t> file;
    std::string error;
    if (!os_read_file(path, &file, &error) || file.size() > (size_t)kMaxImageFileBytes) return false;
    if (looks_like_jpeg(file) && !jpeg_huffman_tables_fit(file)) return false;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(file.data(), (int)file.size(), &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || (int64_t)w * h > kLauncherImageMaxPixels || w > max_side || h > max_side) return false;
    unsigned char* pixels = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &channels, 4);
    if (!pixels) return false;
    // The decoder may see a different size than the header promised.
    bool fits = w > 0 && h > 0 && (int64_t)w * h <= kLauncherImageMaxPixels && w <= max_side && h <= max_side;
    if (fits) {
        out->width = w;
        out->height = h;
        out->rgba.assign(pixels, pixels + (size_t)w * (size_t)h * 4);
        if (tolerance >= 0) apply_colour_key(out, tolerance);
    }
    stbi_image_free(pixels);
    return fits;
}

LauncherTexture launcher_texture_from_pixels(const uint8_t* rgba, int32_t width, int32_t height) {
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    if (!rgba || width <= 0 || height <= 0 || (int64_t)width * height > kLauncherImageMaxPixels || width > max_side ||
        height > max_side)
        return LauncherTexture{0, 0, 0};
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) return LauncherTexture{0, 0, 0};
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
    return LauncherTexture{name, width, height};
}

LauncherTexture launcher_image_to_texture(const char* path, int32_t tolerance) {
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    LauncherImage image;
    if (max_side <= 0 || !launcher_image_decode(path, tolerance, max_side, &image)) return LauncherTexture{0, 0, 0};
    return launcher_texture_from_pixels(image.rgba.data(), image.width, image.height);
}

LauncherTexture launcher_texture_load(const char* path) { return launcher_image_to_texture(path, -1); }

void launcher_texture_release(LauncherTexture* texture) {
    if (!texture || !texture->texture) return;
    GLuint name = texture->texture;
    glDeleteTextures(1, &name);
    texture->texture = 0;
}
