/*
 * Recognises text by comparing 8x8 cells as 64-bit masks. Both entry points build a map from glyph
 * mask to character out of the tiles in video RAM and pass it to a shared reader. That reduces the
 * picture to lit and unlit pixels, reads it at all 64 possible grid offsets and keeps the reading
 * with the most recognised cells. Glyph and cell masks must pack their pixels in the same order,
 * row by row from the top left, or the lookups fail.
 */
#include "tests/support/screen_text.h"

#include <map>

#include "tests/support/picture_compare.h"

namespace {

constexpr int kFirstGlyph = 0x21;
constexpr int kLastGlyph = 0x7E;

// 64 bits, one per pixel, bit 63 the top-left.
uint64_t glyph_mask(const uint16_t* vram, uint32_t char_base_words, int code, uint8_t lit_colours) {
    uint64_t mask = 0;
    for (int row = 0; row < 8; row++) {
        // A tile takes 8 words, one per row, with the low bit plane in the low byte and the high
        // one in the high byte. The mask wraps the address within 32768 words.
        uint16_t planes = vram[(char_base_words + (uint32_t)code * 8 + row) & 0x7FFF];
        for (int bit = 7; bit >= 0; bit--) {
            // For planes = 0x0180, bit 7 gives colour 1 (low plane only) and bit 0 gives colour 2
            // (high plane only).
            int colour = (planes >> bit & 1) | (planes >> (bit + 8) & 1) << 1;
            // The colour selects a bit of lit_colours: 0x0E is binary 1110, so colours 1 to 3 are
            // lit and 0 is not.
            mask = mask << 1 | ((lit_colours >> colour) & 1);
        }
    }
    return mask;
}

uint32_t pixel(const RgbPicture& p, int x, int y) {
    const uint8_t* c = &p.rgb[((size_t)y * p.width + x) * 3];
    return (uint32_t)c[0] << 16 | c[1] << 8 | c[2];
}

uint32_t most_common_colour(const RgbPicture& p) {
    std::map<uint32_t, int> counts;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) counts[pixel(p, x, y)]++;
    uint32_t best = 0;
    int best_count = -1;
    // The map runs in ascending order and a tie does not replace the best, so of equally common
    // colours the lowest value wins.
    for (const auto& [colour, count] : counts)
        if (count > best_count) best = colour, best_count = count;
    return best;
}

// One byte per pixel: 1 where the colour is not the background's.
struct LitMap {
    int width, height;
    std::vector<uint8_t> lit;
};

LitMap lit_map(const RgbPicture& p) {
    uint32_t background = most_common_colour(p);
    LitMap map{p.width, p.height, std::vector<uint8_t>((size_t)p.width * p.height)};
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) map.lit[(size_t)y * p.width + x] = pixel(p, x, y) != background;
    return map;
}

// There is no bounds check: the whole 8x8 cell must lie inside the map.
uint64_t cell_mask(const LitMap& map, int x0, int y0) {
    uint64_t mask = 0;
    for (int y = y0; y < y0 + 8; y++) {
        const uint8_t* row = &map.lit[(size_t)y * map.width + x0];
        for (int x = 0; x < 8; x++) mask = mask << 1 | row[x];
    }
    return mask;
}

struct Reading {
    std::vector<std::string> lines;
    int known = 0;  // lit cells that matched a glyph
};

Reading read_at_phase(const LitMap& p, const std::map<uint64_t, char>& glyphs, int phase_x, int phase_y) {
    Reading reading;
    // Cells cut off by the right or bottom edge are left out: a width of 256 at phase 3 gives 31
    // columns, the last starting at 243.
    for (int y = phase_y; y + 8 <= p.height; y += 8) {
        std::string line;
        for (int x = phase_x; x + 8 <= p.width; x += 8) {
            uint64_t mask = cell_mask(p, x, y);
            if (!mask) {
                line += ' ';
                continue;
            }
            auto found = glyphs.find(mask);
            // An unknown cell does not add to known, so a misaligned grid full of '?' cannot beat
            // one that matches glyphs.
            if (found == glyphs.end()) {
                line += '?';
                continue;
            }
            line += found->second;
            reading.known++;
        }
        size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos) reading.lines.push_back(line.substr(first, line.find_last_not_of(' ') + 1 - first));
    }
    return reading;
}

}  // namespace

namespace {

std::vector<std::string> read_lines(const RgbPicture& picture, const std::map<uint64_t, char>& glyphs) {
    if (glyphs.empty() || picture.width < 8 || picture.height < 8) return {};
    LitMap map = lit_map(picture);
    Reading best;
    for (int phase_y = 0; phase_y < 8; phase_y++)
        for (int phase_x = 0; phase_x < 8; phase_x++) {
            Reading reading = read_at_phase(map, glyphs, phase_x, phase_y);
            // The first of equally good phases is kept. When no phase matches a single glyph, best
            // stays empty and no lines are returned, not even '?' ones.
            if (reading.known > best.known) best = reading;
        }
    return best.lines;
}

}  // namespace

std::vector<std::string> screen_text_lines(const RgbPicture& picture, const uint16_t* vram,
                                           uint32_t char_base_words, uint8_t lit_colours) {
    std::map<uint64_t, char> glyphs;
    for (int code = kFirstGlyph; code <= kLastGlyph; code++) {
        uint64_t mask = glyph_mask(vram, char_base_words, code, lit_colours);
        // A blank tile is left out because an empty cell already reads as a space. emplace keeps
        // the first entry, so of two codes with identical tiles the lower one is read.
        if (mask) glyphs.emplace(mask, (char)code);
    }
    return read_lines(picture, glyphs);
}

std::vector<std::string> screen_text_lines_font(const RgbPicture& picture, const uint16_t* vram,
                                                uint32_t char_base_words, const std::vector<GlyphRun>& font) {
    std::map<uint64_t, char> glyphs;
    for (const GlyphRun& run : font)
        for (int i = 0; run.characters[i]; i++) {
            uint64_t mask = glyph_mask(vram, char_base_words, run.first_tile + i, 0x0E);
            if (mask) glyphs.emplace(mask, run.characters[i]);
        }
    return read_lines(picture, glyphs);
}

std::string screen_text_join(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : " | ") + line;
    return joined;
}
