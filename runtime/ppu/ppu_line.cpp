// Line driver: frame bookkeeping, the colour and mosaic tables, the OBJ
// line and the choice of renderer.
#include <cstring>

#include "runtime/common/frame_count.h"
#include "runtime/ppu/ppu_journal.h"
#include "runtime/ppu/ppu_obj.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/ppu/ppu_span.h"

static void build_mosaic_table(Ppu* ppu, int size) {
    for (int x = 0; x < 256; x++) ppu->color_lut[127 + x] = (uint8_t)(x - x % (size + 1));
}

// The channel tables of the 16 brightness levels, made at compile time:
// HDMA may step the brightness on every line.
struct ColorTables {
    uint8_t by_level[16][127];
};

static constexpr ColorTables make_color_tables() {
    ColorTables t{};
    for (int brightness = 0; brightness < 16; brightness++) {
        uint8_t* lut = t.by_level[brightness];
        for (int i = 0; i < 32; i++) lut[i] = (uint8_t)(brightness * ((i << 3) | (i >> 2)) / 15);
        // Sums of two 5-bit channels reach 62, so entries 32-62 saturate at the value of 31 and an
        // added pair needs no separate clamp.
        for (int i = 32; i < 63; i++) lut[i] = lut[31];
        // Entries 63-126 are indexed by 63 plus a sum and give the halved result: a sum of 50
        // reads the value of 25.
        for (int k = 0; k < 64; k++) lut[63 + k] = lut[k >> 1];
    }
    return t;
}
static constexpr ColorTables kColorTables = make_color_tables();

static void build_color_table(Ppu* ppu, int brightness) {
    memcpy(ppu->color_lut, kColorTables.by_level[brightness], sizeof kColorTables.by_level[brightness]);
}

void ppu_render_line(Ppu* ppu, int line) {
    ppu->write_log->render_line = line + 1;
    ppu->write_log->render_frame = (int32_t)g_frame_counter;
    ppu_preevaluate_obj(ppu, line);
    if (line == 0) {
        uint8_t size_plus_1 = (uint8_t)((ppu->regs.mosaic >> 4) + 1);
        // The cached value is the size plus one, 1 to 16, so a zeroed cache never matches and the
        // table is built.
        if (size_plus_1 != ppu->mosaic_cached) {
            ppu->mosaic_cached = size_plus_1;
            build_mosaic_table(ppu, size_plus_1 - 1);
        }
        ppu->mosaic_start_line = 1;
        ppu->time_over = 0;
        ppu->range_over = 0;
        ppu->field ^= 1;
        return;
    }
    uint8_t brightness = ppu->regs.inidisp & 15;
    if (brightness != ppu->bright_cached) {
        ppu->bright_cached = brightness;
        build_color_table(ppu, brightness);
    }
    // The backdrop fill must come before the sprites, which write only their opaque pixels and
    // would otherwise leave the last line's words between them.
    ppu_fill_line_backdrop(ppu, ppu->obj_line);
    ppu->line_has_sprites =
        (ppu->regs.inidisp & 0x80) ? 0 : (uint8_t)ppu_evaluate_obj_line(ppu, line - 1);
    int mode = ppu->regs.bgmode & 7;
    // Modes 4 and 6 take the per-pixel path even when the span renderer is enabled.
    if ((ppu->options & PPU_OPT_SPAN_RENDERER) && (mode <= 3 || mode == 5 || mode == 7))
        ppu_render_line_spans(ppu, line);
    else
        ppu_render_line_pixels(ppu, line);
}
