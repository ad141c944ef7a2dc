/*
 * Turns image files into OpenGL textures in two stages: decoding to RGBA pixels in memory, with
 * optional colour keying, then uploading them. Loading by path runs both, while ready pixels can
 * enter at the upload. Texture calls need a current OpenGL context, and failure is reported as a
 * texture name of 0.
 */
#include "launcher/launcher_image.h"

#include <GL/gl.h>

#include <cstddef>
#include <utility>

#include "host/image_file.h"

namespace {

int channel_distance(uint8_t a, uint8_t b) { return a > b ? a - b : b - a; }

// Needs at least one pixel, as the key is read from the first. The tolerance is inclusive and
// applies to each channel separately: with key 250 and tolerance 8, 243 matches and 241 does not.
// Only alpha is cleared.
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
    ImageFile image;
    if (image_file_decode(path, 4, kLauncherImageMaxPixels, max_side, &image) != ImageFileResult::decoded)
        return false;
    // Nothing in out is touched until decoding has succeeded.
    out->width = image.width;
    out->height = image.height;
    out->rgba = std::move(image.pixels);
    if (tolerance >= 0) apply_colour_key(out, tolerance);
    return true;
}

LauncherTexture launcher_texture_from_pixels(const uint8_t* rgba, int32_t width, int32_t height) {
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    // The product is taken in 64 bits so that large sides cannot overflow it. 5000 x 4000 is
    // 20,000,000, above the limit of 16,777,216, and is refused.
    if (!rgba || width <= 0 || height <= 0 || (int64_t)width * height > kLauncherImageMaxPixels || width > max_side ||
        height > max_side)
        return LauncherTexture{0, 0, 0};
    GLuint name = 0;
    glGenTextures(1, &name);
    if (!name) return LauncherTexture{0, 0, 0};
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Only level 0 is uploaded, and OpenGL's default minifying filter expects mipmaps; without
    // this line the texture would be incomplete.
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

// A negative tolerance turns colour keying off, so the file's own alpha is kept.
LauncherTexture launcher_texture_load(const char* path) { return launcher_image_to_texture(path, -1); }

void launcher_texture_release(LauncherTexture* texture) {
    if (!texture || !texture->texture) return;
    GLuint name = texture->texture;
    glDeleteTextures(1, &name);
    // Clearing the name makes a second release do nothing.
    texture->texture = 0;
}
