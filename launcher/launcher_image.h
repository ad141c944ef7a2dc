// The launcher's image service: an image file decoded to RGBA pixels and
// uploaded as an OpenGL texture (posters, box art, covers).
#pragma once
#include <cstdint>
#include <vector>

struct LauncherTexture {
    uint32_t texture;  // OpenGL texture name, 0 = none
    int32_t width;
    int32_t height;
};

struct LauncherImage {
    std::vector<uint8_t> rgba;  // width x height pixels, 4 bytes each
    int32_t width;
    int32_t height;
};

// Larger images are refused before they are decoded.
constexpr int64_t kLauncherImageMaxPixels = 0x1000000;

// Decodes a PNG, JPEG, TGA or BMP file to RGBA. Refuses a file that cannot
// be read, a size of 0, more than kLauncherImageMaxPixels pixels or a side
// above max_side, and data that does not decode. With a tolerance of 0 or
// more, pixels within it of the top-left pixel's colour become transparent.
bool launcher_image_decode(const char* path, int32_t tolerance, int32_t max_side, LauncherImage* out);

// The decoded image as a texture in the current OpenGL context; {0, 0, 0}
// when it is refused.
LauncherTexture launcher_image_to_texture(const char* path, int32_t tolerance);
LauncherTexture launcher_texture_load(const char* path);
// A texture from RGBA pixels (linear filtering, clamped edges); {0, 0, 0}
// past the same size limits.
LauncherTexture launcher_texture_from_pixels(const uint8_t* rgba, int32_t width, int32_t height);
void launcher_texture_release(LauncherTexture* texture);
