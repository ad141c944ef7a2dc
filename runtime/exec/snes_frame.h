// Machine construction and the frame road: SnesInit builds the machine once
// per run, snes_run_frame runs one guest frame at the host's request,
// snes_reset resets the console. The top of the runtime: the machine, the
// bridge and the title's hooks together.
#pragma once
#include <cstdint>

#include "runtime/common/frame_count.h"

struct GameInfo;
struct Snes;

typedef void (*SnesFrameEndHook)(uint32_t frame, uint8_t* wram);

extern GameInfo* g_game_info;
extern SnesFrameEndHook g_frame_end_hook;

void snes_set_game_info(GameInfo* info);
// Reads the runtime's switches from the environment, starts the MSU-1 from
// them, then builds (or rebuilds) the machine over the image.
Snes* SnesInit(const uint8_t* image, int32_t size);
// A machine with every unit and the bridge's record, not yet installed.
Snes* snes_create_with_bridge();
void snes_run_frame(uint32_t input);
const char* snes_title_id();
void snes_coverage_flush();

// Console reset between runs of frames; bit 0 of flags keeps the save RAM.
void snes_reset(uint32_t flags);
