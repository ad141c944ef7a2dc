// The code-generation action's small text readers: path joining, string
// members of the JSON the generator and the release feed write, versions.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/codegen.h"
#include "launcher/codegen_run.h"
#include "runtime/common/os.h"

// Joins paths and reads the few facts the action needs from JSON text and version strings, by
// scanning characters instead of building a document. Nothing here keeps state between calls. Text
// results go into a buffer the caller sizes, and the JSON readers answer 0 or -1 when they find no
// value, so callers must test the result. A path that does not fit is emptied, whereas a string
// member or message is cut to the space there is.
int codegen_path_join(char* out, size_t size, const char* base, const char* part) {
    if (!out || size == 0 || !base || !part) return 0;
    size_t n = std::strlen(base);
    // "/a" and "b" give "/a/b", "/a/" gives the same, and an empty base leaves the part as it is.
    const char* slash = (n == 0 || base[n - 1] == '/' || base[n - 1] == '\\') ? "" : "/";
    int written = std::snprintf(out, size, "%s%s%s", base, slash, part);
    if (written < 0 || (size_t)written >= size) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

void codegen_mkdir_p(const char* path) {
    if (!path) return;
    size_t n = std::strlen(path);
    if (n == 0 || n >= kCodegenCacheCapacity) return;
    os_make_directories(path);
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Just past `"key"` followed by a colon and an opening quote (blanks
// allowed around the colon), or null.
static const char* find_string_member(const char* json, const char* key) {
    size_t key_len = std::strlen(key);
    // Closing quotes and values are tried too, but only a match followed by a colon and a quote
    // counts: in {"a":"tag","tag":"v1"} the first "tag" is passed over.
    for (const char* p = std::strchr(json, '"'); p; p = std::strchr(p + 1, '"')) {
        if (std::strncmp(p + 1, key, key_len) != 0 || p[1 + key_len] != '"') continue;
        const char* q = p + key_len + 2;
        while (*q == ' ' || *q == '\t') ++q;
        if (*q != ':') continue;
        ++q;
        while (*q == ' ' || *q == '\t') ++q;
        if (*q == '"') return q + 1;
    }
    return nullptr;
}

int codegen_json_string_value(const char* json, const char* key, char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    if (!json || !key || !*key) return 0;
    const char* p = find_string_member(json, key);
    if (!p) return 0;
    size_t n = 0;
    while (*p && *p != '"' && n + 1 < size) {
        char c = *p++;
        if (c == '\\' && *p) {
            char e = *p++;
            switch (e) {
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'u': {
                int value = 0;
                int digits = 0;
                while (digits < 4 && hex_value(*p) >= 0) value = value * 16 + hex_value(*p++), ++digits;
                c = (digits == 4 && value >= 0x20 && value <= 0x7E) ? (char)value : '?';
                break;
            }
            default: c = e; break;
            }
        }
        out[n++] = c;
    }
    out[n] = '\0';
    // An empty string counts as no value, the same as a missing member.
    return n > 0 ? 1 : 0;
}

// Reads one dot-separated number; false once the version text has ended
// (its end or any character that is neither a digit nor a dot).
static bool next_version_part(const char** cursor, unsigned long long* value) {
    const char* p = *cursor;
    *value = 0;
    if (!std::isdigit((unsigned char)*p) && *p != '.') return false;
    while (std::isdigit((unsigned char)*p)) {
        // Digits past this bound are skipped, so the value stays below 10^13 and cannot overflow.
        if (*value < 1000000000000ULL) *value = *value * 10 + (unsigned)(*p - '0');
        ++p;
    }
    if (*p == '.') ++p;
    *cursor = p;
    return true;
}

int codegen_version_newer(const char* installed, const char* latest) {
    if (!installed || !latest) return 0;
    if (*installed == 'v' || *installed == 'V') ++installed;
    if (*latest == 'v' || *latest == 'V') ++latest;
    // Every step consumes a character of a text still going, so this ends;
    // a missing part reads as 0, so "1.2" equals "1.2.0".
    for (;;) {
        unsigned long long a = 0, b = 0;
        bool more_a = next_version_part(&installed, &a);
        bool more_b = next_version_part(&latest, &b);
        if (!more_a && !more_b) return 0;
        // "1.9" against "1.10" ties on 1, then 9 < 10 gives 1, which a plain text comparison would
        // get wrong.
        if (a != b) return a < b ? 1 : 0;
    }
}

double codegen_json_pct(const char* json) {
    if (!json) return -1;
    const char* p = std::strstr(json, "\"pct\":");
    if (!p) return -1;
    p += 6;
    while (*p == ' ' || *p == '\t') ++p;
    // strtod alone would also accept a bare "nan" or "inf", so the first character is tested
    // before it.
    if (!std::isdigit((unsigned char)*p) && *p != '-' && *p != '+' && *p != '.') return -1;
    char* end = nullptr;
    double value = std::strtod(p, &end);
    return end == p ? -1 : value;
}

void codegen_say(char* out, size_t size, const char* format, ...) {
    if (!out || size == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, size, format, args);
    va_end(args);
}

void codegen_progress(LauncherProgress progress, void* user, float fraction, const char* text) {
    if (progress) progress(user, fraction, text);
}
