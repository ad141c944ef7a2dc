// Frame dumps (--framedump DIR): for every frame in a range, work RAM with
// a note of its CRC-32, and optionally the presented picture as a BMP and
// the PPU's video memory with a summary of its registers. And BMP
// snapshots of the presented picture (TESSERA_FRAME_BMP*). Every file is
// written whole, by replacement.
#pragma once
#include <cstdint>
#include <string>

struct FinishedFrame;
struct Ppu;

struct FramedumpSettings {
    bool on = false;
    bool failed = false;  // a file could not be written: the dump stopped there
    char directory[512] = {};
    bool pixels = false;  // TESSERA_FRAMEDUMP_PIXELS exactly "1"
    uint32_t first = 0;   // TESSERA_FRAMEDUMP_START
    uint32_t last = 0xFFFFFFFFu;  // TESSERA_FRAMEDUMP_END
};
extern FramedumpSettings g_framedump;

// The settings from the environment, the directory kept and made, the
// frame-end hook installed. A folder that cannot be made, or the first file
// that cannot be written, stops the dump (said once) and sets failed.
void framedump_init(const char* directory);
bool framedump_in_range(uint32_t frame);
// The frame-end hook: the frame just run and work RAM.
void framedump_write_wram(uint32_t frame, uint8_t* wram);
// A frame's JSON note: its number, work RAM's size and CRC-32.
std::string framedump_wram_note(uint32_t frame, const uint8_t* wram);
void framedump_write_frame_bmp(uint32_t frame, const void* pixels, int pitch, int width, int height);
void framedump_write_video(uint32_t frame, const Ppu* ppu);
// Packed pixels (width x 4 bytes a row) as a 32-bit BMP, top row first;
// false when it cannot be written.
bool framedump_write_bmp(const char* path, const void* pixels, int width, int height);

// The snapshots of the emulated picture the presentation has just copied.
void framedump_publish_frame(const FinishedFrame& frame);
