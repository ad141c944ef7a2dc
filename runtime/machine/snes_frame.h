// Machine construction and the frame road: SnesInit builds the machine once
// per run, snes_run_frame runs one guest frame at the host's request; plus
// the small host-facing settings of the machine.
#pragma once
#include <csetjmp>
#include <cstdint>

#include "runtime/common/frame_count.h"

struct GameInfo;
struct Snes;
struct Dma;

typedef void (*SnesFrameEndHook)(uint32_t frame, uint8_t* wram);

extern GameInfo* g_game_info;
extern jmp_buf g_frame_jmp;
extern SnesFrameEndHook g_frame_end_hook;
extern bool g_audio_suppressed;
extern double g_host_audio_rate;
extern uint64_t g_state_generation;
// The cartridge's ROM base and save RAM, for the recompiled-code bus.
extern uint8_t* g_rom;
extern uint8_t* g_sram;
extern int32_t g_sram_size;
// The machine's DMA controller, for the recompiled-code bus.
extern Dma* g_dma;

void snes_set_game_info(GameInfo* info);
Snes* SnesInit(const uint8_t* image, int32_t size);
void snes_run_frame(uint32_t input);
const char* snes_title_id();
void snes_coverage_flush();
double snes_host_audio_rate();
void snes_set_host_audio_rate(int32_t rate);
void snes_run_idle_callback();
void snes_set_audio_suppressed(bool suppressed);
// The S-DSP output ring's write index (0 without a machine).
uint32_t snes_dsp_output_pos();
void snes_set_dsp_output_pos(uint32_t index);
void snes_enable_apu_guest_clock();
double snes_apu_frame_progress();
uint64_t snes_state_generation();

// Console reset between runs of frames; bit 0 of flags keeps the save RAM.
void snes_reset(uint32_t flags);
