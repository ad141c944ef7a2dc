// The span renderer against the per-pixel renderer: random register, VRAM,
// CGRAM and OAM states of modes 0-3, 5 and 7, each line drawn by both, every
// pixel compared; and whole frames with palette writes down the screen.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "runtime/common/runtime_options.h"
#include "tests/ppu/ppu_fixture.h"

namespace {

enum class Geometry { kPlain, kMarginOnly, kExtents };

class SpanDifferential : public PpuTest {
protected:
    // A random but plausible state: VRAM with empty regions so that
    // transparent tiles and skipped rows occur, registers masked the way the
    // ports store them.
    void random_state(std::mt19937& rng, Geometry geometry) {
        auto any = [&](uint32_t n) { return (uint32_t)(rng() % n); };
        for (int block = 0; block < 512; block++) {
            int kind = (int)any(4);
            for (int i = 0; i < 64; i++) {
                uint16_t w = (uint16_t)rng();
                if (kind == 0) w = 0;
                if (kind == 1) w &= (uint16_t)rng();  // sparse planes
                ppu->vram[block * 64 + i] = w;
            }
        }
        for (uint16_t& c : ppu->cgram) c = (uint16_t)(rng() & 0x7FFF);
        for (int n = 0; n < 128; n++) {
            ppu->oam[2 * n] = (uint16_t)rng();
            ppu->oam[2 * n + 1] = (uint16_t)rng();
            if (any(3) == 0) ppu->oam[2 * n] |= 0xF000;  // Y 240 and more: mostly off the lines
        }
        for (uint8_t& b : ppu->oam_high_table) b = (uint8_t)rng();

        PpuRegisterBlock& r = ppu->regs;
        r.inidisp = (uint8_t)(any(20) == 0 ? 0x8F : any(16));
        r.obsel = (uint8_t)rng();
        r.oamaddl = (uint8_t)rng();
        r.oamaddh = (uint8_t)(rng() & 0x81);
        r.bgmode = (uint8_t)((rng() & 0xF8) | any(4));
        r.mosaic = any(3) == 0 ? (uint8_t)rng() : 0;
        for (int i = 0; i < 4; i++) {
            r.bgsc[i] = (uint8_t)rng();
            r.hofs[i] = (uint16_t)(rng() & 0x3FF);
            r.vofs[i] = (uint16_t)(rng() & 0x3FF);
        }
        r.bg12nba = (uint8_t)rng();
        r.bg34nba = (uint8_t)rng();
        r.setini = (uint8_t)(rng() & 0x4F);
        r.coldata = (uint16_t)(rng() & 0x7FFF);
        r.w12sel = (uint8_t)rng();
        r.w34sel = (uint8_t)rng();
        r.wobjsel = (uint8_t)rng();
        for (uint8_t& w : r.wh) w = (uint8_t)rng();
        if (any(4) == 0) r.wh[0] = 0;    // windows touching the screen edges
        if (any(4) == 0) r.wh[3] = 255;
        r.wbglog = (uint8_t)rng();
        r.wobjlog = (uint8_t)rng();
        r.tm = (uint8_t)(rng() & 0x1F);
        r.ts = any(4) == 0 ? 0 : (uint8_t)(rng() & 0x1F);
        r.tmw = (uint8_t)(rng() & 0x1F);
        r.tsw = (uint8_t)(rng() & 0x1F);
        r.cgwsel = (uint8_t)rng();
        r.cgadsub = (uint8_t)rng();
        ppu->mosaic_start_line = (uint8_t)any(2);
        ppu->field = (uint8_t)any(2);
        g_runtime_options.layer_mask = any(8) == 0 ? (uint8_t)rng() : 0xFF;

        uint32_t margin = 16 * any(18);  // 0-272
        switch (geometry) {
        case Geometry::kPlain: ppu_set_widescreen(ppu, 0); break;
        case Geometry::kMarginOnly: ppu_set_widescreen_margin(ppu, margin); break;
        case Geometry::kExtents:
            // In the extents the renderers differ by design: the span
            // renderer keeps BG3 inside columns 0-255 and lets windows that
            // touch an edge run on, the per-pixel one does neither.
            ppu_set_widescreen(ppu, margin);
            r.tm &= ~4;
            r.ts &= ~4;
            r.w12sel = r.w34sel = r.wobjsel = 0;
            break;
        }
    }

    // Turns the state into a mode 7 one. Bits 0-1 of `setting` pick what
    // lies outside the plane (M7SEL bits 6-7), bits 2-3 the flips, bits 4-7
    // the signs of M7A-M7D. Direct colour and mosaic, which stay with the
    // per-pixel renderer, come up now and then.
    void mode7_state(std::mt19937& rng, int setting) {
        auto any = [&](uint32_t n) { return (uint32_t)(rng() % n); };
        PpuRegisterBlock& r = ppu->regs;
        r.bgmode = (uint8_t)((rng() & 0xF8) | 7);
        r.m7sel = (uint8_t)((setting & 3) << 6 | ((setting >> 2) & 3));
        int16_t* matrix[4] = {&r.m7a, &r.m7b, &r.m7c, &r.m7d};
        for (int i = 0; i < 4; i++) {
            // Mostly the scales games use (up to 2.0), now and then any.
            int magnitude = (int)(rng() & (any(4) ? 0x1FF : 0x7FFF));
            *matrix[i] = (int16_t)(((setting >> (4 + i)) & 1) ? -magnitude : magnitude);
        }
        r.m7x = (uint16_t)(rng() & 0x1FFF);
        r.m7y = (uint16_t)(rng() & 0x1FFF);
        r.m7hofs = (uint16_t)(rng() & 0x1FFF);
        r.m7vofs = (uint16_t)(rng() & 0x1FFF);
        if (any(4)) r.cgwsel &= ~1;
        r.mosaic = any(8) == 0 ? (uint8_t)rng() : 0;
    }

    // Draws the line with both renderers; empty when they agree, else the
    // state that shows the difference.
    std::string compare_line(int line, uint32_t seed) {
        int width = 256 + 2 * ppu->ws_margin;
        ppu_set_output(ppu, framebuffer.data(), kRowPixels * 4, 0);
        render(line);
        std::vector<uint32_t> per_pixel(framebuffer.begin() + (line - 1) * kRowPixels,
                                        framebuffer.begin() + (line - 1) * kRowPixels + width);
        ppu_set_output(ppu, framebuffer.data(), kRowPixels * 4, PPU_OPT_SPAN_RENDERER);
        render(line);
        for (int p = 0; p < width; p++) {
            uint32_t span = row_pixel(line, p);
            if (span == per_pixel[p]) continue;
            const PpuRegisterBlock& r = ppu->regs;
            char text[1024];
            int x = p - ppu->ws_margin;
            snprintf(text, sizeof text,
                     "seed %u line %d column %d: span %06X per-pixel %06X (main word %04X, sub word %04X, "
                     "obj word %04X)\n  margin %u extents %u/%u layer mask %02X mosaic start %u\n"
                     "  BGMODE %02X MOSAIC %02X BGSC %02X %02X %02X %02X NBA %02X %02X SETINI %02X\n"
                     "  HOFS %03X %03X %03X %03X VOFS %03X %03X %03X %03X\n"
                     "  TM %02X TS %02X TMW %02X TSW %02X W12SEL %02X W34SEL %02X WOBJSEL %02X "
                     "WH %d %d %d %d LOG %02X %02X\n  CGWSEL %02X CGADSUB %02X COLDATA %04X INIDISP %02X",
                     seed, line, x, span, per_pixel[p], ppu->main_line[PPU_LINE_ORIGIN + x],
                     ppu->sub_line[PPU_LINE_ORIGIN + x], ppu->obj_line[PPU_LINE_ORIGIN + x], ppu->ws_margin,
                     ppu->ws_left, ppu->ws_right, g_runtime_options.layer_mask, ppu->mosaic_start_line, r.bgmode, r.mosaic,
                     r.bgsc[0], r.bgsc[1], r.bgsc[2], r.bgsc[3], r.bg12nba, r.bg34nba, r.setini, r.hofs[0],
                     r.hofs[1], r.hofs[2], r.hofs[3], r.vofs[0], r.vofs[1], r.vofs[2], r.vofs[3], r.tm, r.ts,
                     r.tmw, r.tsw, r.w12sel, r.w34sel, r.wobjsel, r.wh[0], r.wh[1], r.wh[2], r.wh[3], r.wbglog,
                     r.wobjlog, r.cgwsel, r.cgadsub, r.coldata, r.inidisp);
            return text;
        }
        return {};
    }

    // Palette port writes journalled over a frame: a few in vertical blank,
    // runs of colours at random visible lines (now and then a pair split
    // across lines or a new address), some after the flip.
    void journal_palette_writes(std::mt19937& rng) {
        auto write = [&](int line, uint8_t r, uint8_t v) {
            snes.vpos = (uint16_t)line;
            reg(r, v);
        };
        ppu_journal_reset(ppu);
        ppu_journal_begin(ppu);
        write(230, 0x21, (uint8_t)rng());
        for (int i = 0; i < 8; i++) write(230, 0x22, (uint8_t)rng());
        int line = 1;
        while ((line += 1 + (int)(rng() % 24)) <= 224) {
            if (rng() % 2) write(line, 0x21, (uint8_t)rng());
            int bytes = 1 + (int)(rng() % 24);
            for (int i = 0; i < bytes; i++) write(line + (i == bytes - 1 && rng() % 4 == 0), 0x22, (uint8_t)rng());
        }
        ppu_journal_flip(ppu);
        for (int i = 0; i < 4; i++) write(226, 0x22, (uint8_t)rng());
    }

    // The frame through the render loop; the live palette and port after
    // it must be the CPU's.
    std::vector<uint32_t> render_frame(uint32_t options) {
        std::vector<uint16_t> palette(ppu->cgram, ppu->cgram + 256);
        uint8_t addr = ppu->cgram_addr, toggle = ppu->cgram_toggle;
        ppu_set_output(ppu, framebuffer.data(), kRowPixels * 4, options);
        ppu->field ^= 1;  // each frame toggles it: both draw the same field
        ppu_journal_restore(ppu);
        render(0);
        for (int line = 1; line <= 224; line++) {
            ppu_journal_replay_to_line(ppu, line - 1);
            render(line);
        }
        ppu_journal_replay_rest(ppu);
        EXPECT_TRUE(std::equal(palette.begin(), palette.end(), ppu->cgram));
        EXPECT_EQ(ppu->cgram_addr, addr);
        EXPECT_EQ(ppu->cgram_toggle, toggle);
        return framebuffer;
    }

    void run(Geometry geometry, uint32_t first_seed, int states) {
        int failures = 0;
        for (int s = 0; s < states && failures < 3; s++) {
            uint32_t seed = first_seed + (uint32_t)s;
            std::mt19937 rng(seed);
            random_state(rng, geometry);
            for (int k = 0; k < 4; k++) {
                std::string difference = compare_line(1 + (int)(rng() % 224), seed);
                if (difference.empty()) continue;
                ADD_FAILURE() << difference;
                failures++;
                break;
            }
        }
        g_runtime_options.layer_mask = 0xFF;
    }
};

TEST_F(SpanDifferential, AgreesWithoutMargins) { run(Geometry::kPlain, 1000, 1500); }

TEST_F(SpanDifferential, AgreesWithBlackMargins) { run(Geometry::kMarginOnly, 200000, 800); }

TEST_F(SpanDifferential, AgreesInsideTheExtents) { run(Geometry::kExtents, 400000, 800); }

// Mode 5 in each geometry, with 8 and 16 line tiles, interlace on and off
// in both fields; mosaic now and then (left to the per-pixel renderer).
TEST_F(SpanDifferential, AgreesOnModeFiveLines) {
    const Geometry geometries[] = {Geometry::kPlain, Geometry::kMarginOnly, Geometry::kExtents};
    int failures = 0, lines = 0, span_lines = 0;
    for (uint32_t seed = 800000; seed < 801200 && failures < 3; seed++) {
        std::mt19937 rng(seed);
        random_state(rng, geometries[seed % 3]);
        ppu->regs.bgmode = (uint8_t)((rng() & 0xF8) | 5);
        if (rng() % 8) ppu->regs.mosaic = 0;
        for (int k = 0; k < 4; k++) {
            int line = 1 + (int)(rng() % 224);
            std::fill(std::begin(ppu->main_line), std::end(ppu->main_line), 0);
            std::string difference = compare_line(line, seed);
            lines++;
            span_lines += ppu->main_line[PPU_LINE_ORIGIN] != 0;
            if (difference.empty()) continue;
            ADD_FAILURE() << difference;
            failures++;
            break;
        }
    }
    g_runtime_options.layer_mask = 0xFF;
    EXPECT_GT(span_lines, lines / 2) << span_lines << " of " << lines << " lines drawn by the span renderer";
}

// Every outside-the-plane setting, flip and matrix sign, in each geometry.
// The span renderer must really draw these lines: a line it leaves to the
// per-pixel renderer does not fill its main screen line.
TEST_F(SpanDifferential, AgreesOnModeSevenLines) {
    const Geometry geometries[] = {Geometry::kPlain, Geometry::kMarginOnly, Geometry::kExtents};
    int failures = 0, lines = 0, span_lines = 0;
    for (int setting = 0; setting < 256 && failures < 3; setting++) {
        for (int g = 0; g < 3 && failures < 3; g++) {
            uint32_t seed = 700000 + (uint32_t)(setting * 3 + g);
            std::mt19937 rng(seed);
            random_state(rng, geometries[g]);
            mode7_state(rng, setting);
            for (int k = 0; k < 4; k++) {
                int line = 1 + (int)(rng() % 224);
                std::fill(std::begin(ppu->main_line), std::end(ppu->main_line), 0);
                std::string difference = compare_line(line, seed);
                lines++;
                span_lines += ppu->main_line[PPU_LINE_ORIGIN] != 0;
                if (difference.empty()) continue;
                ADD_FAILURE() << difference << "\n  M7SEL " << std::hex << (int)ppu->regs.m7sel << " M7A-D "
                              << ppu->regs.m7a << " " << ppu->regs.m7b << " " << ppu->regs.m7c << " "
                              << ppu->regs.m7d << " M7X/Y " << ppu->regs.m7x << " " << ppu->regs.m7y
                              << " M7HOFS/VOFS " << ppu->regs.m7hofs << " " << ppu->regs.m7vofs;
                failures++;
                break;
            }
        }
    }
    g_runtime_options.layer_mask = 0xFF;
    EXPECT_GT(span_lines, lines / 2) << span_lines << " of " << lines << " lines drawn by the span renderer";
}

// Whole frames whose palette changes down the screen: the span renderer's
// colour caches must follow every replayed write as the per-pixel
// renderer, which reads CGRAM directly, does.
TEST_F(SpanDifferential, AgreesWithPaletteWritesDuringTheFrame) {
    int failures = 0;
    for (uint32_t seed = 600000; seed < 600160 && failures < 3; seed++) {
        std::mt19937 rng(seed);
        random_state(rng, Geometry::kPlain);
        journal_palette_writes(rng);
        std::vector<uint32_t> span = render_frame(PPU_OPT_SPAN_RENDERER);
        std::vector<uint32_t> per_pixel = render_frame(0);
        for (int line = 1; line <= 224; line++) {
            auto row = [&](const std::vector<uint32_t>& f) { return f.begin() + (line - 1) * kRowPixels; };
            if (std::equal(row(span), row(span) + 256, row(per_pixel))) continue;
            ADD_FAILURE() << "seed " << seed << ": the renderers differ on line " << line;
            failures++;
            break;
        }
    }
    g_runtime_options.layer_mask = 0xFF;
}

}  // namespace
