// Frame dumps. They read the machine's finished frame and the presented
// picture where they are; no dump is written in this build.
#pragma once
#include <cstdint>

struct FinishedFrame;
struct Ppu;

void framedump_init(const char* directory);
void framedump_publish_frame(const FinishedFrame& frame);
void framedump_write_frame_bmp(uint32_t frame, const void* pixels, int pitch, int width, int height);
void framedump_write_video(uint32_t frame, const Ppu* ppu);
