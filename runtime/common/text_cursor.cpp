// In-place cursors and small string helpers for the configuration readers.
#include <cstdlib>
#include <cstring>

#include "runtime/common/host_fatal.h"
#include "runtime/common/text.h"

static bool text_is_blank(char c) { return c == ' ' || c == '\t'; }

static char text_fold(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// Cuts the next line out of the buffer in place, without its comment and surrounding blanks: " a =
// 1 # x" becomes "a = 1". Blank and comment lines come back as empty strings; null means the text
// is finished. A text ending in a line feed gives one last empty line.
char* text_next_line(char** cursor) {
    char* line = *cursor;
    if (!line) return nullptr;
    char* lf = strchr(line, '\n');
    if (lf) {
        *lf = '\0';
        *cursor = lf + 1;
    } else {
        *cursor = nullptr;
    }
    // Cut before trimming, so that blanks in front of the comment go too.
    if (char* hash = strchr(line, '#')) *hash = '\0';
    size_t n = strlen(line);
    while (n > 0 && (text_is_blank(line[n - 1]) || line[n - 1] == '\r' || line[n - 1] == '\n')) n--;
    line[n] = '\0';
    while (text_is_blank(*line)) line++;
    return line;
}

// Drops blanks before a field but keeps those after it. The last field sets the cursor to null,
// and the next call then returns null.
char* text_next_field(char** cursor, char delimiter) {
    char* field = *cursor;
    if (!field) return nullptr;
    while (text_is_blank(*field)) field++;
    char* end = strchr(field, delimiter);
    // strchr finds the terminator when asked for '\0'; the second test keeps the cursor from
    // stepping past the end in that case.
    if (end && delimiter != '\0') {
        *end = '\0';
        *cursor = end + 1;
    } else {
        *cursor = nullptr;
    }
    return field;
}

// Returns a blank-separated word, or a quoted one that may contain blanks. At the end of the text
// it returns an empty string, not null, and the cursor stays on the terminator.
char* text_next_word(char** cursor) {
    char* p = *cursor;
    while (text_is_blank(*p)) p++;
    char* word;
    if (*p == '"') {
        word = ++p;
        while (*p && *p != '"') p++;
    } else {
        word = p;
        while (*p && !text_is_blank(*p)) p++;
    }
    // Overwrites the closing quote or the blank that ended the word; at the end of the text there
    // is nothing to step over.
    if (*p) *p++ = '\0';
    while (text_is_blank(*p)) p++;
    *cursor = p;
    return word;
}

// Splits at the first '=', so "a = b=c" leaves "a" in line and returns "b=c". Without one it
// returns null and leaves the line unchanged.
char* text_split_key_value(char* line) {
    char* eq = strchr(line, '=');
    if (!eq) return nullptr;
    char* key_end = eq;
    while (key_end > line && text_is_blank(key_end[-1])) key_end--;
    *key_end = '\0';
    char* value = eq + 1;
    while (text_is_blank(*value)) value++;
    return value;
}

// With out_flag, the result says whether the word was recognised, and an unknown word leaves
// *out_flag alone. Without it, the result is the value itself, and an unknown word counts as
// false.
uint8_t text_parse_bool(const char* word, uint8_t* out_flag) {
    static const char* const kFalse[] = {"0", "false", "no", "off"};
    static const char* const kTrue[] = {"1", "true", "yes", "on"};
    int value = -1;
    for (int i = 0; i < 4 && value < 0; ++i) {
        if (text_equal_nocase(word, kFalse[i])) value = 0;
        if (text_equal_nocase(word, kTrue[i])) value = 1;
    }
    if (out_flag) {
        if (value < 0) return 0;
        *out_flag = (uint8_t)value;
        return 1;
    }
    return value == 1 ? 1 : 0;
}

// Returns the text after the prefix, or null when it does not match; an empty prefix returns the
// text itself.
const char* text_skip_prefix(const char* text, const char* prefix) {
    size_t n = strlen(prefix);
    return strncmp(text, prefix, n) == 0 ? text + n : nullptr;
}

const char* text_skip_prefix_nocase(const char* text, const char* prefix) {
    while (*prefix) {
        // If text ends first, its terminator differs from the prefix character, so the loop stops
        // inside the text.
        if (text_fold(*text) != text_fold(*prefix)) return nullptr;
        text++;
        prefix++;
    }
    return text;
}

int32_t text_equal_nocase(const char* a, const char* b) {
    while (*a && text_fold(*a) == text_fold(*b)) {
        a++;
        b++;
    }
    // Equal only if both ended together; "on" against "one" stops with b still at 'e'.
    return *a == '\0' && *b == '\0';
}

void text_assign_copy(char** dst, const char* src) {
    char* copy = nullptr;
    if (src) {
        copy = strdup(src);
        if (!copy) host_fatal("memory allocation failed");
    }
    // Freed after the copy is made, so src may point into the old string. A null src leaves *dst
    // null.
    free(*dst);
    *dst = copy;
}

// Replaces the part after the last slash of either kind: "dir/a.cfg" with "b.cfg" gives
// "dir/b.cfg". A path without a slash gives the bare file name. The caller frees the result.
char* text_path_sibling(const char* path, const char* file_name) {
    size_t dir_len = 0;
    for (size_t i = 0; path[i]; ++i) {
        if (path[i] == '/' || path[i] == '\\') dir_len = i + 1;
    }
    size_t name_len = strlen(file_name);
    char* out = (char*)malloc(dir_len + name_len + 1);
    if (!out) host_fatal("memory allocation failed");
    memcpy(out, path, dir_len);
    memcpy(out + dir_len, file_name, name_len + 1);
    return out;
}

std::string text_join_listed(const std::vector<std::string>& parts) {
    std::string text;
    // The first part is tested before the last, so a single part gets no joiner.
    for (size_t i = 0; i < parts.size(); i++)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

size_t text_utf8_cut(const char* text, size_t max_bytes) {
    // One byte beyond the limit is enough to tell whether the text is too long, and the rest is
    // not read.
    size_t n = strnlen(text, max_bytes + 1);
    if (n <= max_bytes) return n;
    // text[n] is the first byte left out. If it continues a character, the cut moves back: "a"
    // plus a two-byte character, cut at 2, gives 1.
    n = max_bytes;
    // Back to the start of the character the cut falls in.
    while (n > 0 && text_utf8_continuation(static_cast<unsigned char>(text[n]))) n--;
    return n;
}

void text_copy(char* out, size_t capacity, const char* text) {
    if (!out || capacity == 0) return;
    if (!text) text = "";
    size_t n = text_utf8_cut(text, capacity - 1);
    memmove(out, text, n);
    out[n] = '\0';
}

size_t text_line_break(const char* text, size_t length, size_t width, size_t* next) {
    *next = length;
    if (length <= width || width == 0) return length;
    // A blank at width itself still leaves a full line, and length > width keeps that index inside
    // the text. For width 10 it tries 10 down to 5; the lower bound is at least 1, so i cannot
    // wrap below zero.
    for (size_t i = width; i >= (width + 1) / 2; i--)
        if (text[i] == ' ') {
            *next = i + 1;
            return i;
        }
    *next = width;
    return width;
}
