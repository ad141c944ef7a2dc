// Text read off a rendered picture: test ROMs that print their verdict with
// a font of ASCII tiles (tile number = character code, 2 bits per pixel)
// are read through the picture itself, glyph by glyph, against the font
// the ROM put into video RAM.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture;

// The picture's text lines, top to bottom, blanks at both ends trimmed and
// empty lines left out. A lit cell that matches no glyph reads as '?'.
// Lit means any colour other than the picture's most common one; bit i of
// lit_colours says whether a glyph's colour index i shows as lit (a font
// whose shadow has the background's colour leaves that index out). The
// character grid's phase (scrolling) is found from the picture.
std::vector<std::string> screen_text_lines(const RgbPicture& picture, const uint16_t* vram,
                                           uint32_t char_base_words, uint8_t lit_colours = 0x0E);

// The same for a font whose tiles are not numbered by character code:
// runs of consecutive tiles from first_tile on, one character each.
struct GlyphRun {
    int first_tile;
    const char* characters;
};
std::vector<std::string> screen_text_lines_font(const RgbPicture& picture, const uint16_t* vram,
                                                uint32_t char_base_words, const std::vector<GlyphRun>& font);

// The lines joined with " | ", for failure messages.
std::string screen_text_join(const std::vector<std::string>& lines);
