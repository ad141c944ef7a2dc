/*
 * Defines frame-level globals, zero or null at start; snes_set_game_info keeps the pointer, not a
 * copy.
 */
#include "runtime/machine/snes_frame.h"

GameInfo* g_game_info;
uint32_t g_frame_counter;
jmp_buf g_frame_jmp;
SnesFrameEndHook g_frame_end_hook;
uint8_t* g_rom;
uint8_t* g_sram;
int32_t g_sram_size;
void snes_set_game_info(GameInfo* info) { g_game_info = info; }
