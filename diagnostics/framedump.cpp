#include "diagnostics/framedump.h"

void framedump_init(const char*) {}
void framedump_publish_frame(const FinishedFrame&) {}
void framedump_write_frame_bmp(uint32_t, const void*, int, int, int) {}
void framedump_write_video(uint32_t, const Ppu*) {}
