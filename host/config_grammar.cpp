/*
 * Takes one line of config.ini apart without copying or changing it. The comment is cut off first,
 * then the rest is tried as blank, header, include and key line, in that order. The results are
 * spans into the caller's line, so that line must outlive them, and the lengths must be used
 * because no NUL ends a span. Section names are translated both ways through one table.
 */
#include "host/config_grammar.h"

#include <cstring>

#include "runtime/common/text.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

const char* skip_blanks(const char* p, const char* end) {
    while (p < end && is_blank(*p)) p++;
    return p;
}

// Line ends go too, so a file with CRLF endings leaves no "\r" in a value.
const char* trim_end(const char* begin, const char* end) {
    while (end > begin && (is_blank(end[-1]) || end[-1] == '\r' || end[-1] == '\n')) end--;
    return end;
}

// Folds only A to Z, so the result does not depend on the locale. a need not end in a NUL, hence
// the length check first.
bool same_nocase(const char* a, size_t length, const char* b) {
    size_t n = std::strlen(b);
    if (n != length) return false;
    for (size_t i = 0; i < n; i++) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? (char)(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? (char)(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

// Where two names share a section, the first is the one config_section_name gives:
// kConfigSectionVideo is written as "Video", though "Emulation" is read as well.
const struct {
    const char* name;
    int section;
} kSections[] = {
    {"KeyMap", kConfigSectionKeyMap},   {"Graphics", kConfigSectionGraphics},
    {"Sound", kConfigSectionSound},     {"General", kConfigSectionGeneral},
    {"Features", kConfigSectionFeatures}, {"GamepadMap", kConfigSectionGamepadMap},
    {"Netplay", kConfigSectionNetplay}, {"Controller", kConfigSectionController},
    {"Video", kConfigSectionVideo},     {"Emulation", kConfigSectionVideo},
    {"Rewind", kConfigSectionRewind},   {"Diagnostics", kConfigSectionDiagnostics},
};

int section_named(const char* name, size_t length) {
    for (const auto& s : kSections)
        if (same_nocase(name, length, s.name)) return s.section;
    // Per-device controller sections hold nothing this program reads.
    if (length > 11 && same_nocase(name, 11, "Controller.")) return kConfigSectionControllerDevice;
    return kConfigSectionInvalid;
}

// "key = value" between begin and end; false without "=".
bool split_key(const char* begin, const char* end, const char** key, size_t* key_length, const char** value,
               size_t* value_length) {
    // The first "=" divides the line, so "a = b=c" has the value "b=c". An empty key still
    // succeeds, with length 0.
    const char* eq = static_cast<const char*>(std::memchr(begin, '=', (size_t)(end - begin)));
    if (!eq) return false;
    const char* key_end = eq;
    while (key_end > begin && is_blank(key_end[-1])) key_end--;
    *key = begin;
    *key_length = (size_t)(key_end - begin);
    const char* v = skip_blanks(eq + 1, end);
    *value = v;
    *value_length = (size_t)(end - v);
    return true;
}

}  // namespace

ConfigLine config_parse_line(const char* line) {
    ConfigLine out = {};
    const char* hash = std::strchr(line, '#');
    const char* full_end = line + std::strlen(line);
    const char* begin = skip_blanks(line, full_end);
    const char* end = trim_end(begin, hash ? hash : full_end);
    out.text = begin;
    out.text_length = (size_t)(end - begin);
    if (begin == end) {
        out.kind = kConfigLineBlank;
        if (hash && begin == hash) {
            const char* c = skip_blanks(hash + 1, full_end);
            const char *key, *value;
            size_t key_length, value_length;
            // "# Volume = 50" gives the key "Volume". Any comment with an "=" after some text
            // qualifies, even prose, so the key found may be no setting at all.
            if (split_key(c, trim_end(c, full_end), &key, &key_length, &value, &value_length) && key_length) {
                out.commented_key = key;
                out.commented_key_length = key_length;
            }
        }
        return out;
    }
    if (*begin == '[') {
        out.kind = kConfigLineHeader;
        const char* close = static_cast<const char*>(std::memchr(begin, ']', (size_t)(end - begin)));
        // The bracket must be the last thing before the comment: "[Sound] # loud" is fine,
        // "[Sound] x" is invalid.
        out.section = close && close + 1 == end ? section_named(begin + 1, (size_t)(close - begin - 1))
                                                : kConfigSectionInvalid;
        return out;
    }
    if (const char* rest = text_skip_prefix(begin, "!include ")) {
        // The prefix was matched on the untrimmed line. With no name after it, rest lies beyond
        // the trimmed end, and the line falls through to kConfigLineOther.
        if (rest <= end) {
            out.kind = kConfigLineInclude;
            out.include = rest;
            return out;
        }
    }
    out.kind = split_key(begin, end, &out.key, &out.key_length, &out.value, &out.value_length) ? kConfigLineKey
                                                                                                : kConfigLineOther;
    return out;
}

const char* config_section_name(int section) {
    for (const auto& s : kSections)
        if (s.section == section) return s.name;
    return "";
}

// A null key matches nothing, so an unset commented_key can be passed as it is.
bool config_key_is(const char* key, size_t length, const char* name) { return key && same_nocase(key, length, name); }
