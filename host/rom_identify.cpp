/*
 * Identifies a ROM image by its digests and, when it is not the expected one, words an explanation
 * for the player. rom_identify drops any copier header, hashes what is left and looks the digests
 * up in the known dumps. Only a mismatch leads on to the archive signatures and, for an unknown
 * dump, to the cartridge's internal header. Text goes into the caller's buffer, first set and then
 * appended to, and nothing is kept between calls.
 */
#include "host/rom_identify.h"

#include "runtime/common/copier_header.h"
#include "runtime/common/hashes.h"
#include "runtime/common/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by the header's region byte, so the order is fixed, and the size must agree with the
// bound tested in rom_header_text.
const char* const kRegionNames[18] = {
    "Japan",  "North America", "Europe",    "Sweden",      "Finland",       "Denmark",
    "France", "Netherlands",   "Spain",     "Germany",     "Italy",         "China",
    "Indonesia", "South Korea", "International", "Canada", "Brazil",        "Australia"};

// A missing digest equals nothing, not even another missing one. Case is ignored because tables
// may spell hex either way.
bool digest_equal(const char* a, const char* b) { return a && b && text_equal_nocase(a, b); }

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

void set_text(char* text, size_t capacity, const char* fmt, ...) TESSERA_PRINTF(3, 4);
void set_text(char* text, size_t capacity, const char* fmt, ...) {
    if (!text || capacity == 0) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, capacity, fmt, ap);
    va_end(ap);
}

}  // namespace

const char* rom_archive_kind(const uint8_t* d, size_t size) {
    // The size test comes first so that d[2] and d[3] exist. The three pairs mark a local file
    // header, the end record that opens an empty archive, and a spanned archive.
    if (size > 3 && d[0] == 'P' && d[1] == 'K' &&
        ((d[2] == 3 && d[3] == 4) || (d[2] == 5 && d[3] == 6) || (d[2] == 7 && d[3] == 8)))
        return "ZIP";
    if (size >= 6 && std::memcmp(d, "\x37\x7A\xBC\xAF\x27\x1C", 6) == 0) return "7-Zip";
    if (size >= 6 && std::memcmp(d, "Rar!\x1A\x07", 6) == 0) return "RAR";
    if (size >= 2 && d[0] == 0x1F && d[1] == 0x8B) return "gzip";
    return nullptr;
}

const char* rom_verdict_title(int32_t verdict) {
    switch (verdict) {
    case kRomAccepted: return "";
    case kRomWrong: return "Wrong ROM";
    case kRomNotRecognized: return "ROM not recognized";
    case kRomArchive: return "Archive, not a ROM";
    case kRomUnreadable: return "ROM unreadable";
    default: return "ROM verified";
    }
}

int host_buf_appendf(char* buf, size_t capacity, const char* fmt, ...) {
    // buf must already hold a terminated string, if only an empty one, since its length decides
    // where the new text starts.
    size_t used = std::strlen(buf);
    if (used + 1 >= capacity) return (int)used;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf + used, capacity - used, fmt, ap);
    va_end(ap);
    return n;
}

int rom_find_known_dump(const KnownDump* table, int count, const char* sha256) {
    if (!table || !sha256) return -1;
    for (int i = 0; i < count; i++)
        if (digest_equal(table[i].sha256, sha256)) return i;
    return -1;
}

// Every digest the row gives must agree, so a row with only a CRC-32 matches on that alone. A row
// giving none matches nothing; without the any flag it would match every file.
bool rom_known_dump_matches(const KnownDump* row, const char* sha256, const char* sha1, const char* crc32) {
    if (!row) return false;
    const char* pairs[3][2] = {{row->sha256, sha256}, {row->sha1, sha1}, {row->crc32, crc32}};
    bool any = false;
    for (auto& p : pairs) {
        if (!text_given(p[0])) continue;
        any = true;
        if (!digest_equal(p[0], p[1])) return false;
    }
    return any;
}

void rom_skip_copier_header(const uint8_t** image, size_t* size) {
    uint64_t header = rom_copier_header_bytes(*size);
    *image += header;
    *size -= header;
}

uint16_t rom_checksum(const uint8_t* image, size_t size) {
    if (!image) return 0;
    // p ends as the largest power of two not above size. For 3 MiB it is 2 MiB, which leaves a
    // rest of 1 MiB: that part counts 2 / 1 = 2 times and head stays 0.
    size_t p = 1;
    while (p * 2 <= size) p *= 2;
    uint32_t sum = 0;
    for (size_t i = 0; i < p && i < size; i++) sum += image[i];
    if (size > p) {
        // The part past the power of two counts as repeated to fill another
        // p bytes: whole copies of it, then the start of one more.
        size_t rest = size - p;
        uint32_t whole = 0, head = 0;
        for (size_t i = 0; i < rest; i++) whole += image[p + i];
        for (size_t i = 0; i < p % rest; i++) head += image[p + i];
        sum += whole * (uint32_t)(p / rest) + head;
    }
    return (uint16_t)sum;
}

// Scores one candidate place: 4 for a checksum and complement that pair up, 2 more for a fitting
// map mode, 2 for a readable title and 1 for a plausible reset vector, 9 at best. Without the
// complement the most is 2 + 2 + 1 = 5, under the 6 that rom_header_text asks for.
int32_t rom_header_score(const uint8_t* image, size_t size, size_t offset) {
    // Negative, so a place beyond the end of the image loses to any place that can be read.
    if (!image || size < offset + 64) return -1;
    const uint8_t* h = image + offset;
    bool complement_ok = (le16(h + 28) ^ le16(h + 30)) == 0xFFFF;
    int32_t score = complement_ok ? 4 : 0;
    uint8_t map = h[21];
    uint8_t nibble = map & 0x0F;
    bool high_offset = (offset & 0xFFFF) == 0xFFC0;
    bool fits = high_offset ? (nibble == 1 || nibble == 5) : (nibble == 0 || nibble == 2 || nibble == 3);
    // Bit 4, the fast ROM flag, is masked out: 0x21 and 0x31 both fit a header at 0xFFC0.
    if ((map & 0xE0) == 0x20 && fits) score = complement_ok ? 6 : 2;
    int printable = 0;
    for (int i = 0; i < 21; i++)
        if ((h[i] >= 32 && h[i] <= 126) || (h[i] >= 0xA0 && h[i] <= 0xDF)) printable++;
    if (printable >= 19) score += 2;
    // The reset vector must point into the upper half of bank 0, where the cartridge is mapped.
    // The score is even up to here, so the OR adds exactly 1.
    if (le16(h + 60) >= 0x8000) score |= 1;
    return score;
}

bool rom_header_text(const uint8_t* image, size_t size, bool short_form, char* out, size_t capacity) {
    if (out && capacity) out[0] = 0;
    static const size_t kOffsets[4] = {0x7FC0, 0xFFC0, 0x40FFC0, 0x407FC0};
    int best = -1;
    size_t offset = 0;
    for (size_t o : kOffsets) {
        int s = rom_header_score(image, size, o);
        // Strictly greater, so on a tie the earlier offset in the list wins.
        if (s > best) {
            best = s;
            offset = o;
        }
    }
    if (best < 6 || !out || capacity == 0) return false;
    const uint8_t* h = image + offset;
    char title[22];
    // The title is printed between double quotes, so a quote inside it becomes a space, as do
    // bytes outside ASCII. A title wholly in katakana therefore comes out empty.
    for (int i = 0; i < 21; i++) title[i] = (h[i] >= 32 && h[i] <= 126 && h[i] != '"') ? (char)h[i] : ' ';
    int len = 21;
    while (len > 0 && title[len - 1] == ' ') len--;
    title[len] = 0;
    const char* region = h[25] < 18 ? kRegionNames[h[25]] : nullptr;
    unsigned version = h[27];
    uint16_t checksum = le16(h + 30);
    // The sum covers the whole image, so callers must have dropped the copier header first.
    bool valid = (le16(h + 28) ^ checksum) == 0xFFFF && checksum == rom_checksum(image, size);
    if (short_form) {
        set_text(out, capacity, "header \"%s\" v1.%u", title, version);
        if (region) host_buf_appendf(out, capacity, ", %s", region);
        if (!valid) host_buf_appendf(out, capacity, ", checksum mismatch");
    } else {
        set_text(out, capacity, "Its header reads \"%s\" v1.%u", title, version);
        if (region) host_buf_appendf(out, capacity, " (%s)", region);
        host_buf_appendf(out, capacity, "%s",
                         valid ? "." : ", but its checksum no longer matches, so it has been patched or is a bad dump.");
    }
    return true;
}

int32_t rom_identify(const uint8_t* image, size_t size, const KnownDump* dumps, int count,
                     const char* expected_sha256, const char* game_name, const char* hint, RomIdentity* identity,
                     char* text, size_t capacity) {
    RomIdentity local;
    RomIdentity* id = identity ? identity : &local;
    std::memset(id, 0, sizeof(*id));
    // 0 is a real row, so the cleared struct would otherwise claim a match.
    id->dump_index = -1;
    if (text && capacity) text[0] = 0;
    bool named = text_given(game_name);
    if (!image || size == 0) {
        id->verdict = kRomUnreadable;
        set_text(text, capacity, "%s", named ? "This file is empty." : "Cannot read this file (it is empty).");
        return id->verdict;
    }
    // The untouched start is kept for the archive test: an archive whose size looks like a copier
    // header's would lose its signature to the skip.
    const uint8_t* file = image;
    size_t file_size = size;
    rom_skip_copier_header(&image, &size);
    uint8_t digest[32];
    sha256_digest(image, size, digest);
    hex_lower(digest, 32, id->sha256_hex);
    sha1_digest(image, size, digest);
    hex_lower(digest, 20, id->sha1_hex);
    std::snprintf(id->crc32_hex, sizeof(id->crc32_hex), "%08X", crc32_compute(image, size));

    for (int i = 0; dumps && i < count; i++) {
        if (!rom_known_dump_matches(&dumps[i], id->sha256_hex, id->sha1_hex, id->crc32_hex)) continue;
        // The first matching row stands unless a later one carries the expected SHA-256. If rows 2
        // and 5 both match and 5 is the expected dump, the index ends as 5.
        if (id->dump_index < 0 || digest_equal(dumps[i].sha256, expected_sha256)) id->dump_index = i;
    }
    // With no expected digest any image that is not empty is accepted, with dump_index still
    // filled in and the text left empty.
    if (!text_given(expected_sha256) || digest_equal(expected_sha256, id->sha256_hex)) {
        id->verdict = kRomAccepted;
        return id->verdict;
    }
    if (id->dump_index < 0) {
        id->archive_kind = rom_archive_kind(file, file_size);
        if (id->archive_kind) {
            id->verdict = kRomArchive;
            if (named)
                set_text(text, capacity,
                         "This is a %s archive, not a ROM. Extract it first, then select the .sfc or .smc file "
                         "that was inside.",
                         id->archive_kind);
            else
                set_text(text, capacity, "This is a %s archive: extract the ROM from it first.", id->archive_kind);
            return id->verdict;
        }
    }
    id->verdict = id->dump_index < 0 ? kRomNotRecognized : kRomWrong;
    // The verdict is settled by now; the rest only words it.
    if (!text || capacity == 0) return id->verdict;

    int expected_row = rom_find_known_dump(dumps, count, expected_sha256);
    const char* expected_name =
        expected_row >= 0 && text_given(dumps[expected_row].name) ? dumps[expected_row].name : "the original ROM";
    char label[256];
    std::snprintf(label, sizeof(label), "%s (SHA-256 %s)", expected_name, expected_sha256);

    if (id->verdict == kRomNotRecognized) {
        char header[320];
        bool has_header = rom_header_text(image, size, !named, header, sizeof(header));
        if (!named) {
            set_text(text, capacity, "Not a known dump");
            if (has_header) host_buf_appendf(text, capacity, " (%s)", header);
            host_buf_appendf(text, capacity, ". Select %s.", label);
            return id->verdict;
        }
        // text is still empty from the start of the call, so appending works whether or not a
        // header sentence comes first.
        if (has_header) host_buf_appendf(text, capacity, "%s ", header);
        host_buf_appendf(text, capacity,
                         "This file does not match any known dump (its SHA-256 is %s). It may be another revision "
                         "or region, a hack, a translation or a bad dump. %s needs %s.",
                         id->sha256_hex, game_name, label);
    } else {
        const KnownDump& row = dumps[id->dump_index];
        const char* name = text_given(row.name) ? row.name : "a different ROM";
        if (!named) {
            set_text(text, capacity, "Wrong ROM: this is %s. Select %s.", name, label);
            // The short form for an unnamed game ends here, without the row's note or the hint.
            return id->verdict;
        }
        set_text(text, capacity, "This is %s. %s needs %s.", name, game_name, label);
        if (text_given(row.note)) host_buf_appendf(text, capacity, " %s", row.note);
    }
    if (text_given(hint)) host_buf_appendf(text, capacity, " %s", hint);
    return id->verdict;
}
