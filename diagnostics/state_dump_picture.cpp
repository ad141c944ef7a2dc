// The bundle's picture: raw rows (.fb.bgrx) and a 24-bit BMP (.fb.bmp).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/dump_files.h"
#include "diagnostics/state_dump.h"

// Cuts the host picture to the columns the bundle keeps and writes them as raw rows and as a BMP.
// The columns follow from the row length at 4 bytes a pixel: with margin 32, a pitch from 1280
// gives 320 columns, 1152 to 1279 gives 256 from column 32, and 1024 to 1151 gives 256 from column
// 0. The chosen area is copied into one packed buffer that both files are written from.
StateDumpPicture state_dump_picture_area(int32_t pitch, int32_t margin) {
    if (margin < 0) margin = 0;
    const int64_t row = pitch;
    if (margin >= 1 && row >= (int64_t)margin * 8 + 1024) return {256 + 2 * margin, 0};
    if (row >= ((int64_t)margin + 256) * 4) return {256, margin};
    // A buffer narrower than margin + 256 columns would be read past its rows.
    if (row >= 1024) return {256, 0};
    return {0, 0};
}

int32_t state_dump_framebuffer(const char* directory, const char* prefix, const void* pixels, int32_t pitch,
                               int32_t margin, int32_t height) {
    StateDumpPicture area = state_dump_picture_area(pitch, margin);
    if (!pixels || area.width == 0 || height < 1 || height > 16384) return -1;
    const size_t row = (size_t)area.width * 4;
    uint8_t* packed = static_cast<uint8_t*>(malloc(row * (size_t)height));
    if (!packed) return -1;
    const uint8_t* in = static_cast<const uint8_t*>(pixels) + (size_t)area.column * 4;
    // Input rows are pitch bytes apart but output rows touch, which drops the padding and unused
    // columns.
    for (int32_t y = 0; y < height; y++) memcpy(packed + row * y, in + (size_t)pitch * y, row);
    bool raw = state_dump_write(directory, prefix, ".fb.bgrx", packed, row * (size_t)height);
    std::string bmp = state_dump_path(directory, prefix, ".fb.bmp");
    bool picture = !bmp.empty() && dump_write_bmp_24(bmp, packed, (int32_t)row, area.width, height);
    // Reached even when the raw file failed, so one bad file does not cost the other.
    if (!picture) state_dump_cannot_open(directory, prefix, ".fb.bmp");
    free(packed);
    return raw && picture ? 0 : -1;
}
