// Line renderers on mode 1 content: lines per second of the per-pixel and
// the span renderer through the line driver, on a plain picture and on one
// with windows and colour math against the sub screen; the same on a
// rotated and scaled mode 7 plane with sprites; and frames per
// second of the render loop over the raster journal, for a frame without
// palette writes and for one that writes a colour on every line.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "runtime/common/os.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_journal.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/ppu/ppu_widescreen.h"

namespace {

constexpr int kRowPixels = 256 + 2 * 64;

// BG1 and BG2 4bpp, BG3 2bpp, tiles with holes, 24 sprites.
void mode1_scene(Ppu* ppu) {
    std::mt19937 rng(7);
    PpuRegisterBlock& r = ppu->regs;
    r.inidisp = 0x0F;
    r.bgmode = 0x09;  // mode 1, BG3 high priority in front
    r.bgsc[0] = 0x00 | 1;  // 64x32 maps
    r.bgsc[1] = 0x08 | 1;
    r.bgsc[2] = 0x10;
    r.bg12nba = 0x32;      // BG1 characters at $2000, BG2 at $3000
    r.bg34nba = 0x05;      // BG3 characters at $5000
    r.obsel = 0x03;        // sprites at $6000, 8 and 16 pixels
    r.hofs[0] = 13;
    r.hofs[1] = 100;
    r.hofs[2] = 3;
    r.vofs[0] = 5;
    r.vofs[1] = 77;
    r.tm = 0x17;
    for (int i = 0; i < 0x1800; i++) {  // maps: tiles 0-255, all palettes, both priorities
        uint16_t w = (uint16_t)(rng() & 0x3CFF);
        ppu->vram[i] = (rng() % 8 == 0) ? 0 : w;
    }
    for (int i = 0x2000; i < 0x8000; i++) {  // characters, about a third of the rows empty
        ppu->vram[i] = (rng() % 3 == 0) ? 0 : (uint16_t)rng();
    }
    for (uint16_t& c : ppu->cgram) c = (uint16_t)(rng() & 0x7FFF);
    for (int n = 0; n < 128; n++) {
        bool shown = n < 24;
        ppu->oam[2 * n] = (uint16_t)((rng() & 0xFF) | ((shown ? rng() % 200 : 240) << 8));
        ppu->oam[2 * n + 1] = (uint16_t)(rng() & 0xFEFF);
    }
    for (uint8_t& b : ppu->oam_high_table) b = (uint8_t)(rng() & 0xAA);
}

// A random mode 7 plane turned by about 30 degrees and scaled by 1.5, with
// the sprites of the mode 1 scene in front.
void mode7_scene(Ppu* ppu) {
    std::mt19937 rng(11);
    PpuRegisterBlock& r = ppu->regs;
    r.inidisp = 0x0F;
    r.bgmode = 0x07;
    r.m7sel = 0x00;
    r.m7a = 0x014C;  // 1.5 cos 30
    r.m7b = (int16_t)-0x00C0;
    r.m7c = 0x00C0;
    r.m7d = 0x014C;
    r.m7x = 0x0200;
    r.m7y = 0x0200;
    r.m7hofs = 0x0180;
    r.m7vofs = 0x0140;
    r.tm = 0x11;
    for (int i = 0; i < 0x4000; i++) {  // map cells in the low bytes, tile pixels in the high ones
        uint16_t cell = (uint16_t)(rng() & 0xFF);
        uint16_t pixel = (uint16_t)((rng() % 6 == 0) ? 0 : (rng() & 0xFF));
        ppu->vram[i] = (uint16_t)(cell | pixel << 8);
    }
}

void with_math(Ppu* ppu) {
    PpuRegisterBlock& r = ppu->regs;
    r.tm = 0x13;
    r.ts = 0x04;
    r.cgwsel = 0x02;
    r.cgadsub = 0x43;  // half add onto BG1 and BG2
    r.w12sel = 0x02;   // BG1 hidden in window 1 on the main screen
    r.tmw = 0x01;
    r.wh[0] = 60;
    r.wh[1] = 180;
}

double lines_per_second(Ppu* ppu, uint32_t options, int frames) {
    std::vector<uint32_t> framebuffer((size_t)kRowPixels * 224);
    ppu_set_output(ppu, framebuffer.data(), kRowPixels * 4, options);
    uint64_t start = os_monotonic_ns();
    for (int f = 0; f < frames; f++) {
        ppu_render_line(ppu, 0);
        for (int line = 1; line <= 224; line++) ppu_render_line(ppu, line);
    }
    double seconds = (double)(os_monotonic_ns() - start) / 1e9;
    return frames * 224.0 / seconds;
}

// Journals one frame: nothing, or one colour through the palette port on
// each visible line.
void journal_frame(Ppu* ppu, Snes* snes, bool palette_every_line) {
    ppu_journal_reset(ppu);
    ppu_journal_begin(ppu);
    for (int line = 1; palette_every_line && line <= 224; line++) {
        snes->vpos = (uint16_t)line;
        uint16_t c = ppu->cgram[line];
        ppu_write_register(ppu, 0x21, (uint8_t)line);
        ppu_write_register(ppu, 0x22, (uint8_t)(c ^ 0x1F));
        ppu_write_register(ppu, 0x22, (uint8_t)(c >> 8));
    }
    snes->vpos = 225;
    ppu_journal_flip(ppu);
}

// The render loop as the frame driver runs it, the same frame each time.
double frames_per_second(Ppu* ppu, uint32_t options, int frames) {
    std::vector<uint32_t> framebuffer((size_t)kRowPixels * 224);
    ppu_set_output(ppu, framebuffer.data(), kRowPixels * 4, options);
    uint64_t start = os_monotonic_ns();
    for (int f = 0; f < frames; f++) {
        ppu_journal_restore(ppu);
        ppu_render_line(ppu, 0);
        for (int line = 1; line <= 224; line++) {
            ppu_journal_replay_to_line(ppu, line - 1);
            ppu_render_line(ppu, line);
        }
        ppu_journal_replay_rest(ppu);
    }
    double seconds = (double)(os_monotonic_ns() - start) / 1e9;
    return frames / seconds;
}

}  // namespace

int main() {
    Ppu* ppu = ppu_create();
    ppu_reset(ppu);
    ppu_set_widescreen_margin(ppu, 64);

    mode1_scene(ppu);
    double pixel_plain = lines_per_second(ppu, 0, 200);
    double span_plain = lines_per_second(ppu, PPU_OPT_SPAN_RENDERER, 1000);
    with_math(ppu);
    double pixel_math = lines_per_second(ppu, 0, 200);
    double span_math = lines_per_second(ppu, PPU_OPT_SPAN_RENDERER, 1000);

    ppu_reset(ppu);
    ppu_set_widescreen_margin(ppu, 64);
    mode1_scene(ppu);
    mode7_scene(ppu);
    double pixel_mode7 = lines_per_second(ppu, 0, 200);
    double span_mode7 = lines_per_second(ppu, PPU_OPT_SPAN_RENDERER, 1000);

    static Snes snes;
    snes.ppu = ppu;
    g_snes = &snes;
    ppu_reset(ppu);
    ppu_set_widescreen_margin(ppu, 64);
    mode1_scene(ppu);
    journal_frame(ppu, &snes, false);
    double span_frame = frames_per_second(ppu, PPU_OPT_SPAN_RENDERER, 2000);
    double pixel_frame = frames_per_second(ppu, 0, 100);
    journal_frame(ppu, &snes, true);
    double span_palette_frame = frames_per_second(ppu, PPU_OPT_SPAN_RENDERER, 2000);
    double pixel_palette_frame = frames_per_second(ppu, 0, 100);
    g_snes = nullptr;

    printf("per_pixel_mode1_lines_per_second: %.0f\n", pixel_plain);
    printf("span_mode1_lines_per_second: %.0f\n", span_plain);
    printf("per_pixel_mode1_math_lines_per_second: %.0f\n", pixel_math);
    printf("span_mode1_math_lines_per_second: %.0f\n", span_math);
    printf("per_pixel_mode7_lines_per_second: %.0f\n", pixel_mode7);
    printf("span_mode7_lines_per_second: %.0f\n", span_mode7);
    printf("per_pixel_mode1_frame_fps: %.1f\n", pixel_frame);
    printf("per_pixel_mode1_palette_every_line_frame_fps: %.1f\n", pixel_palette_frame);
    printf("span_mode1_frame_fps: %.1f\n", span_frame);
    printf("span_mode1_palette_every_line_frame_fps: %.1f\n", span_palette_frame);
    printf("span_speedup_mode1_math: %.2f\n", span_math / pixel_math);
    printf("span_speedup_mode1: %.2f\n", span_plain / pixel_plain);
    printf("span_speedup_mode7: %.2f\n", span_mode7 / pixel_mode7);
    free(ppu);
    return 0;
}
