// What the frame dumps and the state dump share: whole-file replacement
// and the little-endian and packed forms of the PPU's values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/ppu/ppu.h"

// Written to a temporary file and renamed over path; false when any of it
// failed (nothing is left half-written).
bool dump_write_file(const std::string& path, const void* data, size_t size);

// A picture held as rows pitch bytes apart as a 32-bit BMP (top row
// first) or a 24-bit one (bottom row first); false when the size is not
// 1 to 16,384 each way or the file cannot be written.
bool dump_write_bmp_32(const std::string& path, const void* pixels, int32_t pitch, int32_t width, int32_t height);
bool dump_write_bmp_24(const std::string& path, const void* pixels, int32_t pitch, int32_t width, int32_t height);

// count 16-bit words as bytes, low byte first.
void dump_words_le(const uint16_t* words, size_t count, uint8_t* out);

inline uint32_t dump_bg_tile_base(const PpuRegisterBlock& r) { return (uint32_t)(r.bg12nba | r.bg34nba << 8); }
// W12SEL, W34SEL, WOBJSEL and the spare byte as one value.
inline uint32_t dump_window_select(const PpuRegisterBlock& r) {
    return (uint32_t)r.w12sel | (uint32_t)r.w34sel << 8 | (uint32_t)r.wobjsel << 16 | (uint32_t)r.reserved << 24;
}
inline uint32_t dump_window_logic(const PpuRegisterBlock& r) { return (uint32_t)(r.wbglog | r.wobjlog << 8); }
