#include "host/image_file.h"

#include <cstring>
#include <string>

#include "runtime/common/os.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_MAX_DIMENSIONS 65536
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// The system's JPEG decoder writes past its Huffman tables when a DHT
// table declares more than 256 codes: such files are refused first. Every
// FF C4 is checked, wherever it stands, so no reading of the stream can
// reach one the check did not see.
// What the decoder takes for a JPEG (it tries that format first): FF, any
// number of fill FFs, then the start-of-image D8.
bool looks_like_jpeg(const std::vector<uint8_t>& d) {
    if (d.empty() || d[0] != 0xFF) return false;
    size_t i = 1;
    while (i < d.size() && d[i] == 0xFF) i++;
    return i < d.size() && d[i] == 0xD8;
}

// Nor does it clear its Huffman tables: a scan naming a table that no DHT
// before it defined decodes through uninitialised memory (reads far outside
// the tables, or the decoder's own assertion ends the program). The
// segments are walked in the decoder's order, bytes past the end read as 0
// as it reads them, and such a file is refused.
bool jpeg_scans_use_defined_tables(const std::vector<uint8_t>& d) {
    const size_t n = d.size();
    auto byte = [&](size_t i) -> unsigned { return i < n ? d[i] : 0; };
    auto length_at = [&](size_t i) -> size_t { return byte(i) << 8 | byte(i + 1); };
    bool defined[2][4] = {};
    bool progressive = false;
    for (size_t i = 0; i < n;) {
        if (d[i] != 0xFF) {
            i++;  // the decoder looks past padding for the next marker
            continue;
        }
        while (i < n && d[i] == 0xFF) i++;
        const unsigned code = byte(i);
        if (code == 0xD9) break;
        if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7) || code == 0) {
            i++;
            continue;
        }
        const size_t length = length_at(i + 1);
        if (code == 0xC4) {
            size_t at = i + 3, left = length >= 2 ? length - 2 : 0;
            while (left >= 17) {
                const unsigned table = byte(at);
                if (table >> 4 > 1 || (table & 15) > 3) return true;  // refused by the decoder itself
                size_t codes = 0;
                for (size_t k = 1; k <= 16; k++) codes += byte(at + k);
                defined[table >> 4][table & 15] = true;
                at += 17 + codes;
                left = left >= 17 + codes ? left - 17 - codes : 0;
            }
            i = at;
            continue;
        }
        if (code == 0xC0 || code == 0xC1 || code == 0xC2) progressive = code == 0xC2;
        if (code == 0xDA) {
            const unsigned components = byte(i + 3);
            const size_t after = i + 4 + 2 * (size_t)components;
            const bool dc_scan = byte(after) == 0, first_dc = dc_scan && byte(after + 2) >> 4 == 0;
            for (unsigned k = 0; k < components; k++) {
                const unsigned tables = byte(i + 5 + 2 * k), dc = tables >> 4, ac = tables & 15;
                if (dc > 3 || ac > 3) return true;  // refused by the decoder itself
                const bool needs_dc = progressive ? first_dc : true, needs_ac = progressive ? !dc_scan : true;
                if ((needs_dc && !defined[0][dc]) || (needs_ac && !defined[1][ac])) return false;
            }
            // The coded data runs to the next marker that is neither a
            // stuffed FF 00 nor a restart.
            for (i = i + 1 + length; i + 1 < n; i++) {
                if (d[i] != 0xFF) continue;
                const unsigned next = d[i + 1];
                if (next != 0 && next != 0xFF && (next < 0xD0 || next > 0xD7)) break;
            }
            continue;
        }
        i += 1 + length;
    }
    return true;
}

bool jpeg_huffman_tables_fit(const std::vector<uint8_t>& d) {
    const size_t n = d.size();
    for (size_t i = 0; i + 4 <= n; i++) {
        if (d[i] != 0xFF || d[i + 1] != 0xC4) continue;
        size_t end = i + 2 + ((size_t)d[i + 2] << 8 | d[i + 3]);
        for (size_t at = i + 4; at < n && at < end;) {
            // The decoder reads bytes past the end of the file as 0.
            size_t codes = 0;
            for (size_t k = 1; k <= 16 && at + k < n; k++) codes += d[at + k];
            if (codes > 256) return false;
            at += 17 + codes;
        }
    }
    return true;
}

// The system's PNG decoder grows its buffer to an IDAT chunk's declared
// length before reading it, so a few bytes declaring 2 GiB reserve 2 GiB:
// a chunk longer than what follows it in the file is refused first.
bool png_chunks_fit(const std::vector<uint8_t>& d) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (d.size() < 8 || memcmp(d.data(), kSignature, 8) != 0) return true;
    for (size_t at = 8; at + 8 <= d.size();) {
        const uint64_t length = (uint64_t)d[at] << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3];
        if (length > d.size() - at - 8) return false;
        if (memcmp(&d[at + 4], "IEND", 4) == 0) break;
        at += 12 + length;
    }
    return true;
}

bool size_fits(int w, int h, int64_t max_pixels, int32_t max_side) {
    return w > 0 && h > 0 && (int64_t)w * h <= max_pixels && w <= max_side && h <= max_side;
}

}  // namespace

ImageFileResult image_file_decode(const char* path, int32_t channels, int64_t max_pixels, int32_t max_side,
                                  ImageFile* out, std::string* why) {
    std::string local;
    std::string* error = why ? why : &local;
    error->clear();
    if (!path || !out) return ImageFileResult::unreadable;
    std::vector<uint8_t> file;
    if (!os_read_file(path, kMaxImageFileBytes, &file, error)) return ImageFileResult::unreadable;
    if (file.empty()) {
        *error = std::string(path) + " is empty";
        return ImageFileResult::unreadable;
    }
    *error = "not a picture this program decodes (PNG, JPEG, TGA or BMP), or a damaged one";
    if (looks_like_jpeg(file) && (!jpeg_huffman_tables_fit(file) || !jpeg_scans_use_defined_tables(file)))
        return ImageFileResult::unreadable;
    if (!png_chunks_fit(file)) return ImageFileResult::unreadable;
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(file.data(), (int)file.size(), &w, &h, &n)) return ImageFileResult::unreadable;
    if (!size_fits(w, h, max_pixels, max_side)) {
        out->width = w;
        out->height = h;
        return ImageFileResult::too_large;
    }
    unsigned char* pixels = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, channels);
    if (!pixels) return ImageFileResult::unreadable;
    // The decoder may see another size than the header promised.
    ImageFileResult result = ImageFileResult::too_large;
    out->width = w;
    out->height = h;
    if (size_fits(w, h, max_pixels, max_side)) {
        out->channels = channels ? channels : n;
        out->pixels.assign(pixels, pixels + (size_t)w * (size_t)h * (size_t)out->channels);
        result = ImageFileResult::decoded;
        error->clear();
    }
    stbi_image_free(pixels);
    return result;
}
