#include "diagnostics/framedump.h"

#include <cstring>

void framedump_init(const char*) {}

void framedump_publish_frame(void* dst, int dst_pitch, const uint32_t* src, int width, int height) {
    if (!dst || !src || width <= 0 || height <= 0) return;
    size_t row_bytes = static_cast<size_t>(width) * 4;
    uint8_t* out = static_cast<uint8_t*>(dst);
    for (int y = 0; y < height; y++)
        memcpy(out + static_cast<size_t>(y) * dst_pitch, src + static_cast<size_t>(y) * width, row_bytes);
}

void framedump_write_frame_bmp(uint32_t, const void*, int, int, int) {}
void framedump_write_video(uint32_t, const Ppu*) {}
