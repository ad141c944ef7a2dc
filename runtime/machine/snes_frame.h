// Machine construction and the frame road: the process-wide state other
// units read.
#pragma once
#include <csetjmp>
#include <cstdint>

struct GameInfo;

typedef void (*SnesFrameEndHook)(uint32_t frame, uint8_t* wram);

extern GameInfo* g_game_info;
extern uint32_t g_frame_counter;
extern jmp_buf g_frame_jmp;
extern SnesFrameEndHook g_frame_end_hook;
// The cartridge's ROM base and save RAM, for the recompiled-code bus.
extern uint8_t* g_rom;
extern uint8_t* g_sram;
extern int32_t g_sram_size;

void snes_set_game_info(GameInfo* info);
