// Composing one screen line of a mode 0-3, 5 or 7 line: the OBJ words first (they
// overwrite), then every background with its rank words.
#include <cstring>

#include "runtime/common/runtime_options.h"
#include "runtime/ppu/ppu_obj.h"
#include "runtime/ppu/ppu_span.h"

namespace {

// Words of modes 2, 3, 5 and 7, ranked OBJ 3, BG1 high, OBJ 2, BG2 high,
// OBJ 1, BG1 low, OBJ 0, BG2 low against the OBJ words $x4xx/$x6xx (mode
// 7's BG1 has the low word only).
constexpr uint16_t kBg1High = 0xC000, kBg1Low = 0x4000;
constexpr uint16_t kBg2High = 0x8100, kBg2Low = 0x1100;

// A whole line of backdrop words: filling is one block copy.
struct BackdropLine {
    uint16_t words[PPU_LINE_WIDTH];
    constexpr BackdropLine() : words() {
        for (uint16_t& w : words) w = kPpuBackdropWord;
    }
};
constexpr BackdropLine kBackdropLine;

}  // namespace

void ppu_fill_line_backdrop(Ppu* ppu, uint16_t* screen_line) {
    int m = ppu->ws_margin;
    int first = (PPU_LINE_ORIGIN - m) & ~3;
    int end = (PPU_LINE_ORIGIN + 256 + m + 3) & ~3;
    if (first < 0) first = 0;
    if (end > PPU_LINE_WIDTH) end = PPU_LINE_WIDTH;
    if (end > first) memcpy(screen_line + first, kBackdropLine.words + first, (size_t)(end - first) * sizeof(uint16_t));
}

void ppu_compose_layers(Ppu* ppu, int line, int screen) {
    const PpuRegisterBlock& r = ppu->regs;
    uint16_t* out = screen ? ppu->sub_line : ppu->main_line;
    if (ppu->line_has_sprites) ppu_draw_obj_layer(ppu, line, screen, 1);
    // Every mode draws its backgrounds in layer order, so the lowest one on
    // the screen finds backdrop words only, unless sprites came first.
    uint8_t on = (screen ? r.ts : r.tm) & g_runtime_options.layer_mask;
    bool obj_drawn = ppu->line_has_sprites && (on & 0x10);
    ppu->span_fresh_layer = (obj_drawn || !(on & 0x0F)) ? 0xFF : (uint8_t)__builtin_ctz(on & 0x0F);
    bool sized = (r.mosaic >> 4) != 0;
    auto mosaic = [&](int layer) { return sized && ((r.mosaic >> layer) & 1); };
    switch (r.bgmode & 7) {
    case 0:
        // BG4 carries layer number 1 to rank between BG3 and OBJ 0; its
        // CGRAM range 96-127 tells it from BG2 (32-63) for colour math.
        ppu_bg_line_2bpp(ppu, out, line, screen, 0, 0xC000, 0x8000, mosaic(0));
        ppu_bg_line_2bpp(ppu, out, line, screen, 1, 0xB120, 0x7120, mosaic(1));
        ppu_bg_line_2bpp(ppu, out, line, screen, 2, 0x3240, 0x1240, mosaic(2));
        ppu_bg_line_2bpp(ppu, out, line, screen, 3, 0x3160, 0x1160, mosaic(3));
        break;
    case 1:
        ppu_bg_line_4bpp(ppu, out, line, screen, 0, 0xC000, 0x8000, mosaic(0));
        ppu_bg_line_4bpp(ppu, out, line, screen, 1, 0xB100, 0x7100, mosaic(1));
        ppu_bg_line_2bpp(ppu, out, line, screen, 2, (r.bgmode & 8) ? 0xF200 : 0x3200, 0x1200, mosaic(2));
        break;
    case 2:
        ppu_draw_bg_offset_per_tile(ppu, out, line, screen, 0, kBg1High, kBg1Low);
        ppu_draw_bg_offset_per_tile(ppu, out, line, screen, 1, kBg2High, kBg2Low);
        break;
    case 3:
        ppu_bg_line_8bpp(ppu, out, line, screen, 0, kBg1High, kBg1Low);
        ppu_bg_line_4bpp(ppu, out, line, screen, 1, kBg2High, kBg2Low, false);
        break;
    case 5:
        ppu_draw_bg_mode5(ppu, out, line, screen, 0, kBg1High, kBg1Low);
        ppu_draw_bg_mode5(ppu, out, line, screen, 1, kBg2High, kBg2Low);
        break;
    case 7:
        ppu_draw_bg_mode7(ppu, out, line, screen, 0, kBg1High, kBg1Low);
        if (r.setini & 0x40) ppu_draw_bg_mode7(ppu, out, line, screen, 1, kBg2High, kBg2Low);
        break;
    default:
        break;
    }
}
