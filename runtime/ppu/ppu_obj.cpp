// Sprites: per-line evaluation (32-sprite and 34-tile limits) and drawing
// into the OBJ line buffer that both renderers read.
#include "runtime/ppu/ppu_obj.h"

#include <cstring>

#include "runtime/ppu/ppu_lanes.h"
#include "runtime/ppu/ppu_span.h"

namespace {

constexpr int kSpritesPerLine = 32;
constexpr int kTilesPerLine = 34;
struct SpriteSize {
    uint8_t width, height;
};
// Small and large by OBSEL bits 5-7; sizes 6 and 7 are twice as tall as
// wide when small, and size 6 when large.
constexpr SpriteSize kSizes[8][2] = {{{8, 8}, {16, 16}},   {{8, 8}, {32, 32}},   {{8, 8}, {64, 64}},
                                     {{16, 16}, {32, 32}}, {{16, 16}, {64, 64}}, {{32, 32}, {64, 64}},
                                     {{16, 32}, {32, 64}}, {{16, 32}, {32, 32}}};

inline int high_bits(const Ppu* ppu, int n) { return (ppu->oam_high_table[n >> 2] >> (2 * (n & 3))) & 3; }

inline SpriteSize sprite_size(const Ppu* ppu, int n) {
    return kSizes[ppu->regs.obsel >> 5][(high_bits(ppu, n) >> 1) & 1];
}

inline uint32_t identity(const Ppu* ppu, int n) {
    return ((uint32_t)((high_bits(ppu, n) >> 1) & 1) << 24) | ((uint32_t)ppu->oam[2 * n + 1] << 8) |
           (ppu->oam[2 * n] >> 8);
}

// The eight pixels of a tile row at once, without branches (tile contents
// are too irregular to predict): a pixel is put where its colour is not 0.
// The colours are read as little-endian bytes, pixel j in byte j.
inline void put_tile_row(uint16_t* at, uint16_t word_bits, uint64_t colours) {
    Bytes8 bytes;
    memcpy(&bytes, &colours, sizeof(bytes));
    Words8 colour = __builtin_convertvector(bytes, Words8), old;
    memcpy(&old, at, sizeof(old));
    Words8 put = (Words8)(colour != 0);
    Words8 result = ((word_bits | colour) & put) | (old & ~put);
    memcpy(at, &result, sizeof(result));
}

void draw_sprite(Ppu* ppu, int n, int line, int* tiles, bool limits, bool* stop) {
    SpriteSize size = sprite_size(ppu, n);
    int width = size.width;
    uint16_t attr = ppu->oam[2 * n + 1];
    int y = ppu->oam[2 * n] >> 8;
    int x = ppu_obj_x(ppu, 2 * n);
    int r = (line - y) & 0xFF;
    if (ppu->regs.setini & 2) r = 2 * r + (ppu->field == 0 ? 1 : 0);
    if (attr & 0x8000) r = size.height - 1 - r;
    bool hflip = attr & 0x4000;
    uint32_t base = (uint32_t)(ppu->regs.obsel & 7) << 13;
    if (attr & 0x100) base += (uint32_t)(((ppu->regs.obsel >> 3) & 3) + 1) << 12;
    int palette = (attr >> 9) & 7, priority = (attr >> 12) & 3;
    uint16_t word_bits = (uint16_t)(0x80 | (palette << 4) | 0x400 | (palette < 4 ? 0x200 : 0) | 0x2000 |
                                    (priority << 14));
    uint8_t name = (uint8_t)attr;
    // The row moves within the name's 16-row table: no carry into the
    // table select (rows past the last wrap to the first).
    uint32_t row_part = ((name & 0xF0) + 16 * (r >> 3)) & 0xF0;
    for (int c = 0; c < width; c += 8) {
        int sx = x + c;
        if (!(-8 - (int)ppu->ws_left < sx && sx < 256 + (int)ppu->ws_right)) continue;
        if (++*tiles > kTilesPerLine && limits) {
            ppu->time_over = 1;
            *stop = true;
            return;
        }
        int t = hflip ? (width - 1 - c) >> 3 : c >> 3;
        uint32_t tile = row_part | ((name + t) & 15);
        uint32_t addr = (tile << 4) + base + (r & 7);
        uint16_t p01 = ppu->vram[addr & 0x7FFF];
        uint16_t p23 = ppu->vram[(addr + 8) & 0x7FFF];
        int j0 = -PPU_LINE_ORIGIN - sx > 0 ? -PPU_LINE_ORIGIN - sx : 0;
        int j1 = (PPU_LINE_WIDTH - PPU_LINE_ORIGIN) - sx < 8 ? (PPU_LINE_WIDTH - PPU_LINE_ORIGIN) - sx : 8;
        if (j0 == 0 && j1 == 8) {
            const uint64_t* spread = hflip ? kPpuPlaneSpread.flipped : kPpuPlaneSpread.normal;
            uint64_t colours = spread[p01 & 0xFF] | spread[p01 >> 8] << 1 | spread[p23 & 0xFF] << 2 |
                               spread[p23 >> 8] << 3;
            if (colours) put_tile_row(ppu->obj_line + PPU_LINE_ORIGIN + sx, word_bits, colours);
            continue;
        }
        for (int j = j0; j < j1; j++) {
            int bit = hflip ? j : 7 - j;
            int color = ((p01 >> bit) & 1) | (((p01 >> (8 + bit)) & 1) << 1) | (((p23 >> bit) & 1) << 2) |
                        (((p23 >> (8 + bit)) & 1) << 3);
            if (color) ppu->obj_line[PPU_LINE_ORIGIN + sx + j] = (uint16_t)(word_bits | color);
        }
    }
}

static_assert(sizeof(Ppu::obj_rows_source) == sizeof(Ppu::oam) + sizeof(Ppu::oam_high_table));

// Bit n set when sprite n's rows include the line, from the per-line
// table; the table is made again whenever OAM, the size select or
// interlace differ from what it was made from (OAM keeps still over the
// lines of a frame, so that is at most once a frame).
unsigned __int128 sprites_on_line(Ppu* ppu, int line, bool interlace) {
    uint8_t key = (uint8_t)(1 + (ppu->regs.obsel >> 5) + (interlace ? 8 : 0));
    if (key != ppu->obj_rows_key || memcmp(ppu->obj_rows_source, ppu->oam, sizeof(ppu->obj_rows_source)) != 0) {
        ppu->obj_rows_key = key;
        memcpy(ppu->obj_rows_source, ppu->oam, sizeof(ppu->obj_rows_source));
        memset(ppu->obj_rows, 0, sizeof(ppu->obj_rows));
        const SpriteSize* sizes = kSizes[ppu->regs.obsel >> 5];
        for (int n = 0; n < 128; n++) {
            int height = sizes[(high_bits(ppu, n) >> 1) & 1].height;
            if (interlace) height /= 2;
            int y = ppu->oam[2 * n] >> 8;
            uint64_t bit = 1ull << (n & 63);
            for (int r = 0; r < height; r++) ppu->obj_rows[(y + r) & 0xFF][n >> 6] |= bit;
        }
    }
    const uint64_t* rows = ppu->obj_rows[line & 0xFF];
    return (unsigned __int128)rows[1] << 64 | rows[0];
}

inline int lowest_bit(unsigned __int128 bits) {
    uint64_t low = (uint64_t)bits;
    return low ? __builtin_ctzll(low) : 64 + __builtin_ctzll((uint64_t)(bits >> 64));
}

}  // namespace

int ppu_obj_x(const Ppu* ppu, int oam_word_index) {
    int n = oam_word_index >> 1;
    int x9 = ((high_bits(ppu, n) & 1) << 8) | (ppu->oam[2 * n] & 0xFF);
    if (x9 < 256 + ppu->ws_right) return x9;
    return x9 - 512;
}

void ppu_preevaluate_obj(Ppu* ppu, int line) {
    if (ppu->obj_last_line >= 0 && line >= ppu->obj_last_line) {
        ppu->obj_last_line = (int16_t)line;
        return;
    }
    ppu->obj_last_line = (int16_t)line;
    for (int n = 0; n < 128; n++) {
        int x = ppu_obj_x(ppu, 2 * n);
        uint32_t id = identity(ppu, n);
        bool seen = (ppu->obj_seen[n >> 3] >> (n & 7)) & 1;
        if (seen && id == ppu->obj_id[n]) {
            int moved = x - ppu->obj_last_x[n];
            if (moved < 0) moved = -moved;
            if (moved == 0 || moved > 31) {
                if (ppu->obj_motion[n] > 0) ppu->obj_motion[n]--;
            } else {
                ppu->obj_motion[n] = 4;
            }
        } else {
            ppu->obj_motion[n] = 0;
            ppu->obj_seen[n >> 3] |= (uint8_t)(1 << (n & 7));
        }
        ppu->obj_last_x[n] = (int16_t)x;
        ppu->obj_id[n] = id;
    }
}

int ppu_evaluate_obj_line(Ppu* ppu, int line) {
    bool limits = !(ppu->options & PPU_OPT_NO_SPRITE_LIMITS);
    bool interlace = ppu->regs.setini & 2;
    int first = (ppu->regs.oamaddh & 0x80) ? (ppu->regs.oamaddl >> 1) & 0x7F : 0;
    // Bit i of the rotated mask is sprite first + i: the evaluation order.
    unsigned __int128 order = sprites_on_line(ppu, line, interlace);
    if (first) order = order >> first | order << (128 - first);
    uint8_t listed[128];
    int count = 0;
    while (order) {
        int n = (first + lowest_bit(order)) & 127;
        order &= order - 1;
        if (ppu_obj_x(ppu, 2 * n) + sprite_size(ppu, n).width <= -(int)ppu->ws_left) continue;
        if (count == kSpritesPerLine && limits) {
            ppu->range_over = 1;
            break;
        }
        listed[count++] = (uint8_t)n;
    }
    if (count == 0) return 0;
    int tiles = 0;
    bool stop = false;
    for (int i = count - 1; i >= 0 && !stop; i--) draw_sprite(ppu, listed[i], line, &tiles, limits, &stop);
    return tiles > 0;
}

void ppu_reset_obj_cache(Ppu* ppu) {
    if (!ppu) return;
    ppu->obj_cache_valid = 1;
    ppu->obj_last_line = -1;
    memset(ppu->obj_last_x, 0, sizeof(ppu->obj_last_x));
    memset(ppu->obj_id, 0, sizeof(ppu->obj_id));
    memset(ppu->obj_seen, 0, sizeof(ppu->obj_seen));
    memset(ppu->obj_motion, 0, sizeof(ppu->obj_motion));
}
