// Frame publication and frame dumps. Dumps are not written in this build;
// the row copy of framedump_publish_frame is what presentation relies on.
#pragma once
#include <cstdint>

struct Ppu;

void framedump_init(const char* directory);
void framedump_publish_frame(void* dst, int dst_pitch, const uint32_t* src, int width, int height);
void framedump_write_frame_bmp(uint32_t frame, const void* pixels, int pitch, int width, int height);
void framedump_write_video(uint32_t frame, const Ppu* ppu);
