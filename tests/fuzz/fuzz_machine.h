// The demo ROM's machine for the targets that load states into it: booted
// once, with the frame driver and the render pass as the title's hooks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/exec/frame_driver.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"

inline void fuzz_boot_demo_rom(const char* path) {
    static GameInfo info{};
    static uint32_t framebuffer[256 * 240];
    info.title_id = "fuzz";
    info.run_frame = interp_frame_run;
    info.render_lines = snes_render_visible_lines;
    std::vector<uint8_t> rom;
    FILE* f = fopen(path, "rb");
    if (!f) abort();
    int c;
    while ((c = fgetc(f)) != EOF) rom.push_back((uint8_t)c);
    fclose(f);
    snes_set_game_info(&info);
    if (!SnesInit(rom.data(), (int32_t)rom.size())) abort();
    ppu_set_output(g_snes->ppu, framebuffer, 256 * 4, 0);
}
