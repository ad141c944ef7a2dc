// Software drawing into 0xAARRGGBB buffers for the on-screen display, the
// save-state menu and the rewind filmstrip: every primitive clips to the
// destination.
#pragma once
#include <cstdint>

constexpr int kGlyphFirst = 32;
constexpr int kGlyphUpperLast = 90;
constexpr int kGlyphFullLast = 126;
extern const uint8_t kOverlayGlyphsFull[(kGlyphFullLast - kGlyphFirst + 1) * 8];
// The upper-case table (32-90) is the start of the full one.
inline const uint8_t* const kOverlayGlyphsUpper = kOverlayGlyphsFull;

void overlay_fill_rect(uint32_t* buf, int32_t bw, int32_t bh, int32_t x, int32_t y, int32_t w, int32_t h,
                       uint32_t colour);
void overlay_draw_frame(uint32_t* buf, int32_t bw, int32_t bh, int32_t x, int32_t y, int32_t w, int32_t h,
                        uint32_t colour);
void overlay_fill_disc(uint32_t* buf, int32_t bw, int32_t bh, int32_t cx, int32_t cy, int32_t r, uint32_t colour);
// Upper-case glyphs: a to z drawn as capitals, anything else outside 32..90 as "?".
void overlay_draw_text(uint32_t* buf, int32_t bw, int32_t bh, int32_t x, int32_t y, const char* text,
                       uint32_t colour, int32_t scale);
void overlay_draw_key_glyph(uint32_t* buf, int32_t bw, int32_t bh, int32_t x, int32_t y, char c, uint32_t colour);
// Full glyphs at scale 2, at most 64 characters; x and y in unscaled units.
void osd_draw_text_scaled(uint32_t* buf, int32_t bw, int32_t bh, int32_t x, int32_t y, const char* text,
                          uint32_t colour);
void overlay_scale_nearest(uint32_t* dst, int32_t dst_pitch, int32_t w, int32_t h, const uint32_t* src,
                           int32_t src_pitch, int32_t sw, int32_t sh);
// Alpha 0 skips, 255 copies, anything between blends and writes alpha 255.
void overlay_blit_scaled_alpha(uint32_t* dst, int32_t dst_pitch, int32_t dw, int32_t dh, const uint32_t* src,
                               int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t w, int32_t h);
void overlay_blit_letterboxed(uint32_t* dst, int32_t dst_pitch, int32_t dw, int32_t dh, const uint32_t* src,
                              int32_t sw, int32_t sh);
