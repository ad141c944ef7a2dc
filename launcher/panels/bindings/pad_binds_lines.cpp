/*
 * Splits the text of input.ini into classified lines and applies the rules for the names, sources,
 * numbers and device keys they carry. A pass takes one line off the text, classifies it, and hands
 * its section name, key or value to the helper for that part. Line results are views into the
 * caller's text, which must outlive them; what has to last goes through pad_binds_copy into a
 * fixed buffer. Letter case is folded for ASCII only, with tables built at compile time.
 */
#include "launcher/panels/bindings/pad_binds_lines.h"

#include <cstring>

namespace {

// Every line of the file passes through these per character: tables
// instead of a chain of compares each time.
struct CharTables {
    bool blank[256];
    char lower[256];
};

constexpr CharTables make_char_tables() {
    CharTables t{};
    for (int c = 0; c < 256; ++c) {
        t.blank[c] = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
        t.lower[c] = (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return t;
}

constexpr CharTables kChars = make_char_tables();

// The cast matters where char is signed: a UTF-8 byte such as 0xe2 would otherwise index before
// the table.
bool is_blank(char c) { return kChars.blank[(unsigned char)c]; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

char lower(char c) { return kChars.lower[(unsigned char)c]; }

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

// Comment marks are tested before "=", so "; a = b" is skipped, not read as a value. " Name = Red
// = Pad " gives key "Name" and value "Red = Pad", because only the first "=" splits.
PadLine pad_binds_read_line(std::string_view raw) {
    PadLine line{PadLineKind::Skip, {}, {}, {}};
    // A line is read as C text: a NUL byte ends it.
    std::string_view text = trim(raw.substr(0, raw.find('\0')));
    if (text.empty() || text.front() == '#' || text.front() == ';') return line;
    if (text.front() == '[') {
        std::string_view name = text.substr(1);
        // Without a "]" find gives npos and the rest of the line is the name. Blanks inside the
        // brackets stay, so "[ mapping ]" does not match "mapping".
        name = name.substr(0, name.find(']'));
        line.kind = PadLineKind::Section;
        line.section = name.substr(0, 95);
        return line;
    }
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        line.kind = PadLineKind::Other;
        return line;
    }
    line.kind = PadLineKind::Value;
    line.key = trim(text.substr(0, eq));
    line.value = trim(text.substr(eq + 1));
    return line;
}

PadSectionKind pad_binds_section_kind(std::string_view name, char device_key[kPadBindsKeyBytes]) {
    // Cleared first, so a caller never keeps the key of an earlier device section.
    if (device_key) device_key[0] = '\0';
    if (equal_nocase(name, "gamepads")) return PadSectionKind::Gamepads;
    if (equal_nocase(name, "mapping")) return PadSectionKind::Mapping;
    // The length must exceed 8: "mapping." with nothing after it names no device and is Foreign.
    // "Mapping.AB12" gives Device with key "ab12".
    if (name.size() > 8 && equal_nocase(name.substr(0, 8), "mapping.")) {
        if (device_key) pad_binds_copy(device_key, kPadBindsKeyBytes, name.substr(8), true);
        return PadSectionKind::Device;
    }
    return PadSectionKind::Foreign;
}

bool pad_binds_take_line(std::string_view* text, std::string_view* line) {
    if (text->empty()) return false;
    size_t end = text->find('\n');
    *line = text->substr(0, end);
    // At the last line there is no line feed to skip, so the whole rest goes; end + 1 would wrap
    // to 0 and the loop would never finish. A "\r" before the line feed stays in the line for trim
    // to remove.
    text->remove_prefix(end == std::string_view::npos ? text->size() : end + 1);
    return true;
}

std::vector<std::string_view> pad_binds_split_lines(std::string_view text) {
    // An upper bound for the reserve: "a\n" counts 2 but yields one line, and empty text yields
    // none.
    size_t count = 1;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++count;
    std::vector<std::string_view> lines;
    lines.reserve(count);
    std::string_view line;
    while (pad_binds_take_line(&text, &line)) lines.push_back(line);
    return lines;
}

void pad_binds_copy(char* out, int capacity, std::string_view text, bool lower_case) {
    if (!out || capacity <= 0) return;
    // One byte is kept for the NUL. With capacity 4, "ab cd" is cut to "ab " and then, by the loop
    // below, to "ab".
    size_t n = text.size() < (size_t)(capacity - 1) ? text.size() : (size_t)(capacity - 1);
    // A cut text loses the blanks it then ends with: the file is read back
    // trimmed, and a name or key must read back as it was kept.
    if (n < text.size())
        while (n > 0 && is_blank(text[n - 1])) --n;
    for (size_t i = 0; i < n; ++i) out[i] = lower_case ? lower(text[i]) : text[i];
    out[n] = '\0';
}

int pad_binds_input_count(const PadBindsSpec* spec) {
    int count = spec ? spec->action_count : 0;
    return count < 0 ? 0 : count > kPadBindsMaxInputs ? kPadBindsMaxInputs : count;
}

int pad_binds_name_width(const PadBindsSpec* spec) {
    if (spec->name_width > 0) return spec->name_width;
    // Names are padded to at least 11; a longer action name widens the column. The spec must not
    // be null here, unlike in pad_binds_input_count.
    int width = 11;
    for (int i = 0; i < pad_binds_input_count(spec); ++i) {
        int len = (int)strlen(spec->action_names[i]);
        if (len > width) width = len;
    }
    return width;
}

namespace {

// The same as equal_nocase with the name's length, without measuring it.
bool names_input(std::string_view text, const char* name) {
    for (char c : text) {
        // Equal characters with the name at its end: c is a NUL in the text.
        if (lower(c) != lower(*name) || !*name) return false;
        ++name;
    }
    return !*name;
}

}  // namespace

int pad_binds_input_index(const PadBindsSpec* spec, std::string_view name) {
    // Only the first 31 characters count, the same cut the store's parser makes on a line key.
    name = name.substr(0, 31);
    // Every value line of the file is looked up, most of them more than
    // once: the first character rules out nearly every input at once.
    const char first = name.empty() ? '\0' : lower(name[0]);
    const int count = pad_binds_input_count(spec);
    for (int i = 0; i < count; ++i) {
        const char* input = spec->action_names[i];
        if (lower(input[0]) == first && names_input(name, input)) return i;
    }
    return -1;
}

void pad_binds_source_of(std::string_view value, char out[kPadBindsSourceBytes]) {
    value = value.substr(0, kPadBindsSourceBytes - 1);
    // Of "DPUP, y" only "dpup" is kept. An empty result stands for no source, which is also what
    // "none" becomes.
    value = trim(value.substr(0, value.find(',')));
    if (equal_nocase(value, "none") || equal_nocase(value, "disabled")) value = {};
    pad_binds_copy(out, kPadBindsSourceBytes, value, true);
}

int pad_binds_leading_int(std::string_view value) {
    size_t i = 0;
    bool negative = false;
    // One sign is accepted, so "-7x" gives -7, while "--7" stops at the second sign and gives 0.
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    long long n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + (value[i] - '0');
        if (n > 1000000) n = 1000000;  // anything this large clamps the same
    }
    return (int)(negative ? -n : n);
}

int pad_binds_clamp_deadzone(int value) { return value < 0 ? 0 : value > 100 ? 100 : value; }

bool pad_binds_usable_key(std::string_view key, char out[kPadBindsKeyBytes]) {
    key = key.substr(0, kPadBindsKeyBytes - 1);
    // The cut comes first, so characters past the 39th are not checked. The range test also
    // catches a NUL before strchr could match it with its own terminator. On false, out is left
    // untouched.
    if (key.empty()) return false;
    for (char c : key)
        if ((unsigned char)c <= ' ' || (unsigned char)c >= 0x7f || strchr("[]=#;", c)) return false;
    pad_binds_copy(out, kPadBindsKeyBytes, key, true);
    return true;
}

// The comparison is exact, so the key must already be lower-cased as stored. The result points
// into the store and is only good until that slot is cleared or reused.
const PadBindsDevice* pad_binds_device_in_use(const PadBindsStore* store, std::string_view key) {
    if (!store || key.empty()) return nullptr;
    for (const PadBindsDevice& device : store->devices)
        if (device.in_use && key == device.key) return &device;
    return nullptr;
}

bool pad_binds_key_forgotten(const PadBindsStore* store, std::string_view key) {
    for (int i = 0; i < store->forgotten_count; ++i)
        if (key == store->forgotten[i]) return true;
    return false;
}
