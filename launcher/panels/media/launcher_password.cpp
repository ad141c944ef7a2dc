// The password row of the save page: twelve digits 1 to 8 kept as a small
// record inside the related title's save file, or the typed text kept as a
// line of a plain text file.
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/launcher_files.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

namespace {

// The record's 22 bytes are these 8 characters without a terminator, the format at index 8, the
// twelve digits as numbers 1 to 8 at 9 to 20 and the check byte at 21. Writing and reading share
// this layout, so they must change together.
const char kMarker[8] = {'T', 'S', 'R', 'P', 'A', 'S', 'S', 'W'};
constexpr uint8_t kFormat = 1;
constexpr uint8_t kCheckSeed = 0xA5;
constexpr uint8_t kCheckMultiplier = 31;
// Saves are small; a larger file is no save of this kind.
constexpr uint64_t kSaveFileLimit = 16u << 20;

// Each step multiplies modulo 256 and mixes in a digit: for a first digit 1, 0xA5 * 31 = 5115,
// kept as 0xFB, then 0xFA. The multiplier is odd, so a change in a single digit always changes the
// result.
uint8_t check_byte(const uint8_t digits[kPasswordDigits]) {
    uint8_t c = kCheckSeed;
    for (int i = 0; i < kPasswordDigits; i++) c = (uint8_t)(c * kCheckMultiplier) ^ digits[i];
    return c;
}

bool parse_digits(const char* typed, uint8_t digits[kPasswordDigits]) {
    int count = 0;
    for (const char* p = typed; *p; p++) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '-') continue;
        // The count is tested before the store, so a 13th digit is refused instead of written past
        // the array.
        if (*p < '1' || *p > '8' || count == kPasswordDigits) return false;
        digits[count++] = (uint8_t)(*p - '0');
    }
    return count == kPasswordDigits;
}

void digits_text(const uint8_t d[kPasswordDigits], char* out, size_t capacity) {
    std::snprintf(out, capacity, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8],
                  d[9], d[10], d[11]);
}

size_t save_offset(const LauncherContext* ctx) {
    return ctx->password_save_offset > 0 ? (size_t)ctx->password_save_offset : 0;
}

bool write_record(const LauncherContext* ctx, const uint8_t digits[kPasswordDigits]) {
    const char* path = ctx->password_save_file;
    std::vector<uint8_t> save;
    // An existing save is kept and updated; only a missing one is created.
    if (os_file_exists(path) && !launcher_read_whole_file(path, &save, kSaveFileLimit)) {
        std::fprintf(stderr, "launcher: cannot read %s\n", path);
        return false;
    }
    size_t offset = save_offset(ctx);
    size_t wanted = ctx->password_save_size > 0 ? (size_t)ctx->password_save_size : 2048;
    // The file grows when the size given cannot hold the record: offset 2040 with 2048 bytes gives
    // 2062. A save already longer keeps its length.
    if (offset + kPasswordRecordBytes > wanted) wanted = offset + kPasswordRecordBytes;
    // The same limit as for reading, so the next update can load this file again.
    if (wanted > kSaveFileLimit) return false;
    if (save.size() < wanted) save.resize(wanted, 0);
    uint8_t* record = save.data() + offset;
    std::memcpy(record, kMarker, sizeof kMarker);
    record[8] = kFormat;
    std::memcpy(record + 9, digits, kPasswordDigits);
    record[21] = check_byte(digits);
    std::string error;
    if (!os_write_file_atomic(path, save.data(), save.size(), &error)) {
        std::fprintf(stderr, "launcher: %s\n", error.c_str());
        return false;
    }
    return true;
}

void read_record(LauncherContext* ctx) {
    FILE* f = os_open_regular_file(ctx->password_save_file, nullptr);
    if (!f) return;
    uint8_t record[kPasswordRecordBytes];
    bool got = std::fseek(f, (long)save_offset(ctx), SEEK_SET) == 0 &&
               std::fread(record, 1, sizeof record, f) == sizeof record;
    std::fclose(f);
    if (!got || std::memcmp(record, kMarker, sizeof kMarker) != 0 || record[8] != kFormat) return;
    const uint8_t* digits = record + 9;
    // A matching check byte does not prove the range, and a value such as 100 would print as three
    // digits.
    for (int i = 0; i < kPasswordDigits; i++)
        if (digits[i] < 1 || digits[i] > 8) return;
    if (record[21] != check_byte(digits)) return;
    digits_text(digits, ctx->password_text, sizeof ctx->password_text);
}

void read_text_line(LauncherContext* ctx) {
    FILE* f = os_open_regular_file(ctx->password_text_file, nullptr);
    if (!f) return;
    // As large as the target, so the copy with its terminator fits; a longer line is cut.
    char line[sizeof ctx->password_text];
    if (std::fgets(line, sizeof line, f)) {
        size_t n = std::strlen(line);
        while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
        std::memcpy(ctx->password_text, line, n + 1);
    }
    std::fclose(f);
}

}  // namespace

// With a save file, text that does not parse leaves both the file and the shown password alone.
// After a write attempt the file is read back, so a failed write shows what is still stored, not
// what was typed.
void launcher_password_write(LauncherContext* ctx, const char* typed) {
    if (!ctx || !typed) return;
    if (text_given(ctx->password_save_file)) {
        uint8_t digits[kPasswordDigits];
        if (!parse_digits(typed, digits)) return;
        write_record(ctx, digits);
    } else if (text_given(ctx->password_text_file)) {
        // The text file is the title's own: it keeps what the player typed.
        std::string text = std::string(typed) + "\n";
        std::string error;
        if (!os_write_file_atomic(ctx->password_text_file, text.data(), text.size(), &error))
            std::fprintf(stderr, "launcher: %s\n", error.c_str());
    } else {
        return;
    }
    launcher_password_read(ctx);
}

// Clearing first makes a failed read end as an empty text. A save file wins over the text file,
// with no fallback when its record is bad.
void launcher_password_read(LauncherContext* ctx) {
    if (!ctx) return;
    ctx->password_text[0] = 0;
    if (text_given(ctx->password_save_file))
        read_record(ctx);
    else if (text_given(ctx->password_text_file))
        read_text_line(ctx);
}
