// Line and value syntax shared by manifests and the state file.
#include "modding/mods_toml.h"

#include <limits>

namespace {

// A fixed ASCII set, independent of the locale, so bytes of multi-byte UTF-8 characters are never
// trimmed.
bool mods_is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The fallback 99 is above both letter digits and every base in use, so the caller's `digit >=
// base` test also refuses characters that are no digit.
int mods_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Every character a digit of the base; the value at most `limit`.
bool mods_parse_digits(const std::string& text, size_t start, unsigned base, uint64_t limit,
                       uint64_t* out) {
    // Refuses a bare sign or prefix: "-" and "0x" leave nothing after `start`.
    if (start >= text.size()) return false;
    uint64_t value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        unsigned digit = (unsigned)mods_digit_value(text[i]);
        if (digit >= base) return false;
        // Tested by division before multiplying, so `value` cannot wrap. With limit 4294967295,
        // base 10 and value 429496729, a 5 passes (4294967290 / 10 = 429496729) but a 6 is refused
        // (4294967289 / 10 = 429496728).
        if (value > (limit - digit) / base) return false;
        value = value * base + digit;
    }
    *out = value;
    return true;
}

}  // namespace

std::string mods_trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && mods_is_space(text[begin])) ++begin;
    while (end > begin && mods_is_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Cuts at the first # outside double quotes: `a = "x#y" # z` keeps `a = "x#y" ` with its trailing
// space, which the value parsers trim.
std::string mods_strip_comment(const std::string& line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted && c == '\\') {
            ++i;  // an escaped character never ends the run
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '#' && !quoted) {
            return line.substr(0, i);
        }
    }
    return line;
}

bool mods_parse_string(const std::string& text, std::string* out) {
    std::string s = mods_trim(text);
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
    std::string value;
    size_t last = s.size() - 1;  // the closing quote
    for (size_t i = 1; i < last; ++i) {
        char c = s[i];
        if (c != '\\') {
            value += c;
            continue;
        }
        // A backslash may not escape the closing quote away.
        if (i + 1 >= last) return false;
        switch (s[++i]) {
        case '"': value += '"'; break;
        case '\\': value += '\\'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 't': value += '\t'; break;
        // An unknown escape fails the whole value, and `*out` keeps what it held.
        default: return false;
        }
    }
    *out = value;
    return true;
}

bool mods_parse_bool(const std::string& text, bool* out) {
    std::string s = mods_trim(text);
    if (s == "true") {
        *out = true;
        return true;
    }
    if (s == "false") {
        *out = false;
        return true;
    }
    return false;
}

bool mods_parse_signed(const std::string& text, int64_t* out) {
    std::string s = mods_trim(text);
    bool negative = !s.empty() && s[0] == '-';
    size_t start = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    // The negative range reaches one further: 9223372036854775808 is taken only after a minus.
    // Negating the magnitude as unsigned avoids signed overflow for that value.
    uint64_t limit = (uint64_t)std::numeric_limits<int64_t>::max() + (negative ? 1 : 0);
    uint64_t magnitude = 0;
    if (!mods_parse_digits(s, start, 10, limit, &magnitude)) return false;
    *out = negative ? (int64_t)(0 - magnitude) : (int64_t)magnitude;
    return true;
}

bool mods_parse_unsigned(const std::string& text, uint32_t* out) {
    std::string s = mods_trim(text);
    // A number may also be written as a string: "0x10" in double quotes reads as 16.
    if (s.size() > 1 && (s[0] == '"' || s[0] == '\'')) {
        std::string content;
        if (!mods_parse_string(s, &content)) return false;
        s = mods_trim(content);
    }
    unsigned base = 10;
    size_t start = 0;
    // The prefix picks the base: 0x1F is 31, 010 is 8, and 08 fails because 8 is no octal digit. A
    // lone 0 stays decimal. No sign is skipped here, so -1 and +1 are refused.
    if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        start = 2;
    } else if (s.size() > 1 && s[0] == '0') {
        base = 8;
        start = 1;
    }
    uint64_t value = 0;
    if (!mods_parse_digits(s, start, base, 0xFFFFFFFFu, &value)) return false;
    *out = (uint32_t)value;
    return true;
}

// Escapes exactly the five characters mods_parse_string decodes. An escaped line break also keeps
// the value on one line for the line-by-line reader.
std::string mods_toml_quote(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '"': quoted += "\\\""; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default: quoted += c; break;
        }
    }
    quoted += '"';
    return quoted;
}

// Callers that want no message may pass null.
void mods_set_error(std::string* error, const std::string& message) {
    if (error) *error = message;
}
