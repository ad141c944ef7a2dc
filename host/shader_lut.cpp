// Look-up textures of a preset, decoded from their image files. A LUT that
// cannot be read, or is larger than the preset allows, stays an empty texture.
#include <cstdio>

#include "host/gl_api.h"
#include "host/image_file.h"
#include "host/shader_preset.h"

uint32_t shader_min_filter(uint32_t filter, bool mipmap) {
    if (!mipmap) return filter;
    return filter == GL_LINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

// The size is read from the header first, so nothing is decoded that the
// preset would refuse.
static bool lut_size_allowed(const ShaderPreset* preset, const ShaderLut* lut, int w, int h) {
    if ((int64_t)w * h > kShaderMaxLutPixels) {
        fprintf(stderr, "LUT '%s' is %dx%d, more than %lld pixels\n", lut->path, w, h,
                (long long)kShaderMaxLutPixels);
        return false;
    }
    if (w > preset->max_texture_size || h > preset->max_texture_size) {
        fprintf(stderr, "LUT '%s' is %dx%d, past the GL limit of %d\n", lut->path, w, h, preset->max_texture_size);
        return false;
    }
    return true;
}

static void upload_image(const ShaderPreset* preset, const ShaderLut* lut) {
    ImageFile image;
    std::string why;
    ImageFileResult result =
        image_file_decode(lut->path, 0, kShaderMaxLutPixels, preset->max_texture_size, &image, &why);
    if (result == ImageFileResult::too_large) {
        lut_size_allowed(preset, lut, image.width, image.height);
        return;
    }
    if (result != ImageFileResult::decoded) {
        fprintf(stderr, "Unable to read PNG '%s': %s\n", lut->path, why.c_str());
        return;
    }
    int w = image.width, h = image.height, channels = image.channels;
    const uint8_t* pixels = image.pixels.data();
    GLenum format = channels == 4 ? GL_RGBA : channels == 3 ? GL_RGB : channels == 2 ? GL_RG : GL_RED;
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (channels < 3) {
        // Grey (with alpha): the core profile has no luminance formats, so
        // the grey channel is spread over red, green and blue.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_RED);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, channels == 2 ? GL_GREEN : GL_ONE);
    }
}

void shader_load_luts(ShaderPreset* preset) {
    for (ShaderLut* lut = preset->luts; lut; lut = lut->next) {
        gl.GenTextures(1, &lut->texture);
        gl.BindTexture(GL_TEXTURE_2D, lut->texture);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)lut->wrap_mode);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)lut->wrap_mode);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)lut->filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)shader_min_filter(lut->filter, lut->mipmap));
        if (lut->path) upload_image(preset, lut);
        if (lut->mipmap) gl.GenerateMipmap(GL_TEXTURE_2D);
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
}
