// The drawing primitives of the overlays; pitches are in bytes where named so.
#include "host/overlay_draw.h"

// Paints rectangles, discs, bitmap text and scaled pictures into 32-bit pixel buffers that the
// caller owns, and keeps no state between calls. Shapes and text come down to put or
// overlay_fill_rect, which cut off what lies outside the buffer and take its width as the row
// stride in pixels. The picture functions step destination rows by a pitch in bytes instead. The
// letterboxed one only works out a centred rectangle and leaves the pixels to
// overlay_blit_scaled_alpha.
static inline void put(uint32_t* buf, int32_t bw, int32_t bh, int32_t x, int32_t y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < bw && y < bh) buf[(int64_t)y * bw + x] = colour;
}

void overlay_fill_rect(uint32_t* buf, int32_t bw, int32_t bh, int32_t x, int32_t y, int32_t w, int32_t h,
                       uint32_t colour) {
    // The edges are 64-bit so that x + w cannot overflow. With x = -3 and w = 5 only columns 0 and
    // 1 are filled; a zero or negative size leaves the loops empty.
    int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int64_t x1 = (int64_t)x + w, y1 = (int64_t)y + h;
    if (x1 > bw) x1 = bw;
    if (y1 > bh) y1 = bh;
    for (int64_t j = y0; j < y1; j++)
        for (int64_t i = x0; i < x1; i++) buf[j * bw + i] = colour;
}

void overlay_draw_frame(uint32_t* buf, int32_t bw, int32_t bh, int32_t x, int32_t y, int32_t w, int32_t h,
                        uint32_t colour) {
    // With h = 0 the bottom edge would land at y - 1, outside the frame, so sizes below 1 draw
    // nothing.
    if (w < 1 || h < 1) return;
    overlay_fill_rect(buf, bw, bh, x, y, w, 1, colour);
    overlay_fill_rect(buf, bw, bh, x, y + h - 1, w, 1, colour);
    overlay_fill_rect(buf, bw, bh, x, y, 1, h, colour);
    overlay_fill_rect(buf, bw, bh, x + w - 1, y, 1, h, colour);
}

void overlay_fill_disc(uint32_t* buf, int32_t bw, int32_t bh, int32_t cx, int32_t cy, int32_t r, uint32_t colour) {
    for (int32_t dy = -r; dy <= r; dy++)
        for (int32_t dx = -r; dx <= r; dx++)
            if (dx * dx + dy * dy <= r * r) put(buf, bw, bh, cx + dx, cy + dy, colour);
}

static const uint8_t* upper_glyph(char ch) {
    // Going through unsigned char keeps bytes from 128 up positive, so they end as "?" instead of
    // indexing before the table. 'a' (97) becomes 65, whose glyph starts at byte (65 - 32) * 8 =
    // 264.
    int c = (unsigned char)ch;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c < kGlyphFirst || c > kGlyphUpperLast) c = '?';
    return &kOverlayGlyphsUpper[(c - kGlyphFirst) * 8];
}

void overlay_draw_text(uint32_t* buf, int32_t bw, int32_t bh, int32_t x, int32_t y, const char* text,
                       uint32_t colour, int32_t scale) {
    if (!text || scale < 1) return;
    for (int32_t pen = x; *text; text++, pen += 8 * scale) {
        const uint8_t* g = upper_glyph(*text);
        // A glyph is eight bytes, one per row, with bit 0 as the leftmost pixel; each set bit
        // becomes a square of scale by scale pixels.
        for (int32_t row = 0; row < 8; row++)
            for (int32_t bit = 0; bit < 8; bit++)
                if (g[row] & (1u << bit))
                    overlay_fill_rect(buf, bw, bh, pen + bit * scale, y + row * scale, scale, scale, colour);
    }
}

void overlay_draw_key_glyph(uint32_t* buf, int32_t bw, int32_t bh, int32_t x, int32_t y, char c, uint32_t colour) {
    overlay_fill_disc(buf, bw, bh, x + 9, y + 9, 9, colour);
    // Radius 8 over radius 9 leaves a thin ring in the key's colour, so the dark disc has to come
    // after the first one and before the letter.
    overlay_fill_disc(buf, bw, bh, x + 9, y + 9, 8, 0xff171b25);
    char text[2] = {c, 0};
    overlay_draw_text(buf, bw, bh, x + 5, y + 5, text, colour, 1);
}

void osd_draw_text_scaled(uint32_t* buf, int32_t bw, int32_t bh, int32_t x, int32_t y, const char* text,
                          uint32_t colour) {
    if (!text) return;
    for (int32_t i = 0; i < 64 && text[i]; i++) {
        int c = (unsigned char)text[i];
        if (c < kGlyphFirst || c > kGlyphFullLast) c = '?';
        const uint8_t* g = &kOverlayGlyphsFull[(c - kGlyphFirst) * 8];
        // Doubling comes last: with x = 10, the second character starts at pixel 2 * (10 + 8) =
        // 36.
        for (int32_t row = 0; row < 8; row++)
            for (int32_t bit = 0; bit < 8; bit++)
                if (g[row] & (1u << bit))
                    overlay_fill_rect(buf, bw, bh, 2 * (x + 8 * i + bit), 2 * (y + row), 2, 2, colour);
    }
}

void overlay_scale_nearest(uint32_t* dst, int32_t dst_pitch, int32_t w, int32_t h, const uint32_t* src,
                           int32_t src_pitch, int32_t sw, int32_t sh) {
    if (w < 1 || h < 1 || sw < 1 || sh < 1) return;
    uint8_t* out = reinterpret_cast<uint8_t*>(dst);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(src);
    for (int32_t i = 0; i < h; i++) {
        uint32_t* drow = reinterpret_cast<uint32_t*>(out + (int64_t)i * dst_pitch);
        // Going from 224 rows to 448, output rows 0 and 1 both read row 0 and row 447 reads row
        // 223; as i stays below h, the index stays below sh.
        const uint32_t* srow = reinterpret_cast<const uint32_t*>(in + (int64_t)sh * i / h * src_pitch);
        for (int32_t j = 0; j < w; j++) drow[j] = srow[(int64_t)sw * j / w];
    }
}

static inline uint32_t blend(uint32_t s, uint32_t d) {
    uint32_t a = s >> 24;
    if (a == 255) return s;
    uint32_t out = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t sc = (s >> shift) & 0xff, dc = (d >> shift) & 0xff;
        // The two weights add up to 255, so a channel cannot spill into the next: 255 at alpha 128
        // over 0 gives 128.
        out |= ((sc * a + dc * (255 - a)) / 255) << shift;
    }
    return out;
}

void overlay_blit_scaled_alpha(uint32_t* dst, int32_t dst_pitch, int32_t dw, int32_t dh, const uint32_t* src,
                               int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!dst || !src || w < 1 || h < 1 || sw < 1 || sh < 1) return;
    uint8_t* out = reinterpret_cast<uint8_t*>(dst);
    // Only the columns inside the destination; the source column steps
    // exactly as sw * k / w without a division per pixel.
    int64_t k0 = x < 0 ? -(int64_t)x : 0, k1 = (int64_t)dw - x < w ? (int64_t)dw - x : w;
    if (k0 >= k1) return;
    for (int32_t i = 0; i < h; i++) {
        int64_t ty = (int64_t)y + i;
        if (ty < 0 || ty >= dh) continue;
        uint32_t* drow = reinterpret_cast<uint32_t*>(out + ty * dst_pitch);
        const uint32_t* srow = src + (int64_t)sh * i / h * sw;
        // q is the source column and r the remainder of sw * k / w, both started at the first
        // visible column so that clipping on the left does not shift the picture.
        int64_t q = (int64_t)sw * k0 / w, r = (int64_t)sw * k0 % w;
        for (int64_t k = k0; k < k1; k++) {
            uint32_t s = srow[q];
            if (s >> 24) drow[x + k] = blend(s, drow[x + k]);
            for (r += sw; r >= w; r -= w) q++;
        }
    }
}

void overlay_blit_letterboxed(uint32_t* dst, int32_t dst_pitch, int32_t dw, int32_t dh, const uint32_t* src,
                              int32_t sw, int32_t sh) {
    if (dw < 1 || dh < 1 || sw < 1 || sh < 1) return;
    // The side that runs out first sets the scale. A 320x240 picture in 512x448 compares 122880
    // with 143360, takes w = 512 and h = 384, and is drawn 32 rows down.
    int64_t w = (int64_t)dw * sh < (int64_t)dh * sw ? dw : (int64_t)dh * sw / sh;
    int64_t h = (int64_t)sh * w / sw;
    if (h > dh) {
        h = dh;
        w = (int64_t)dh * sw / sh;
    }
    overlay_blit_scaled_alpha(dst, dst_pitch, dw, dh, src, sw, sh, (int32_t)((dw - w) / 2), (int32_t)((dh - h) / 2),
                              (int32_t)w, (int32_t)h);
}
