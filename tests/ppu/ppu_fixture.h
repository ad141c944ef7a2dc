// A picture unit with its own framebuffer, wired up as the machine's, and
// helpers to set scenes up directly in VRAM, CGRAM, OAM and registers.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/machine/dma.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_journal.h"
#include "runtime/ppu/ppu_obj.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/ppu/ppu_widescreen.h"
#include "tests/support/test_ppu.h"

class PpuTest : public testing::Test {
protected:
    static constexpr int kRowPixels = 256 + 2 * PPU_MAX_MARGIN;

    // Also called by table tests to start each case afresh.
    void SetUp() override {
        free_test_ppu(ppu);
        ppu = ppu_create();
        ppu_reset(ppu);
        memset(&snes, 0, sizeof snes);
        snes.ppu = ppu;
        ppu_set_beam(ppu, &snes.hpos, &snes.vpos);
        g_snes = &snes;
        g_frame_counter = 0;
        framebuffer.assign((size_t)kRowPixels * 224, 0xDEADBEEF);
        ppu_set_output(ppu, framebuffer.data(), kRowPixels * 4, 0);
    }
    void TearDown() override {
        g_snes = nullptr;
        free_test_ppu(ppu);
        ppu = nullptr;
    }

    void reg(uint8_t r, uint8_t v) { ppu_write_register(ppu, r, v); }
    void reg16(uint8_t r, uint16_t v) {  // two writes, low byte first
        reg(r, (uint8_t)v);
        reg(r, (uint8_t)(v >> 8));
    }
    void vram_address(uint16_t a) {
        reg(0x16, (uint8_t)a);
        reg(0x17, (uint8_t)(a >> 8));
    }
    void color(int index, int red, int green, int blue) {
        ppu->cgram[index] = (uint16_t)(red | (green << 5) | (blue << 10));
    }
    // A 2bpp 8x8 tile of one colour (1-3) at character word address `base`.
    void solid_tile_2bpp(uint32_t base, int colour) {
        for (int row = 0; row < 8; row++)
            ppu->vram[(base + row) & 0x7FFF] = (uint16_t)(((colour & 1) ? 0xFF : 0) | ((colour & 2) ? 0xFF00 : 0));
    }
    // A 4bpp tile of one colour (1-15).
    void solid_tile_4bpp(uint32_t base, int colour) {
        for (int row = 0; row < 8; row++) {
            ppu->vram[(base + row) & 0x7FFF] = (uint16_t)(((colour & 1) ? 0xFF : 0) | ((colour & 2) ? 0xFF00 : 0));
            ppu->vram[(base + 8 + row) & 0x7FFF] = (uint16_t)(((colour & 4) ? 0xFF : 0) | ((colour & 8) ? 0xFF00 : 0));
        }
    }
    void fill_map(uint32_t map_base, uint16_t entry) {
        for (int i = 0; i < 1024; i++) ppu->vram[(map_base + i) & 0x7FFF] = entry;
    }
    // Sprite n: 9-bit X, Y, attribute word (tile, name select, palette,
    // priority, flips), large size select.
    void sprite(int n, int x9, int y, uint16_t attr, bool large = false) {
        ppu->oam[2 * n] = (uint16_t)((x9 & 0xFF) | (y << 8));
        ppu->oam[2 * n + 1] = attr;
        uint8_t& hi = ppu->oam_high_table[n >> 2];
        int shift = 2 * (n & 3);
        hi = (uint8_t)((hi & ~(3 << shift)) | ((((x9 >> 8) & 1) | (large ? 2 : 0)) << shift));
    }
    // Every sprite off screen (Y = 240 keeps 8 and 16 pixel sprites below line 224).
    void hide_sprites() {
        for (int n = 0; n < 128; n++) sprite(n, 0, 240, 0);
    }
    void frame_start() { ppu_render_line(ppu, 0); }
    void render(int line) { ppu_render_line(ppu, line); }
    void render_all() {
        frame_start();
        for (int l = 1; l <= 224; l++) render(l);
    }
    // Pixel of picture column x (may be in the margins) on visible line L.
    uint32_t px(int line, int x) const {
        return framebuffer[(size_t)(line - 1) * kRowPixels + ppu->ws_margin + x];
    }
    uint32_t row_pixel(int line, int position) const {
        return framebuffer[(size_t)(line - 1) * kRowPixels + position];
    }
    static uint32_t rgb(int red, int green, int blue) {  // 5-bit channels, full brightness
        auto e = [](int c) { return (uint32_t)((c << 3) | (c >> 2)); };
        return e(blue) | (e(green) << 8) | (e(red) << 16);
    }

    Ppu* ppu = nullptr;
    Snes snes{};
    std::vector<uint32_t> framebuffer;
};
