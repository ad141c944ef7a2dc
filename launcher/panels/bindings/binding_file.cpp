/*
 * Reads a binding file into lines, writes it back whole, and offers the small text helpers that
 * pick a line apart. A caller reads, edits the line list and hands the same BindingFile to the
 * write, so what the read learned about readability and line endings reaches the later steps. The
 * views the helpers return point into the caller's text and last only as long as it does.
 */
#include "launcher/panels/bindings/binding_file.h"

#include "runtime/common/os.h"

#include <cstdio>

BindingFile binding_file_read(const char* path) {
    BindingFile file{{}, true, false};
    std::vector<uint8_t> bytes;
    std::string error;
    // Why a read failed is asked only then: the file is there nearly always.
    if (!os_read_file(path, kBindingFileMaxBytes, &bytes, &error)) {
        // A missing file is still marked readable, so a later write may create it.
        if (!os_file_exists(path)) return file;
        if (os_file_size(path) > kBindingFileMaxBytes) error = std::string("too large for a binding file: ") + path;
        std::fprintf(stderr, "launcher: %s\n", error.c_str());
        file.readable = false;
        return file;
    }
    // Sized once: growing a vector of strings line by line copies it over
    // and over.
    std::string_view text((const char*)bytes.data(), bytes.size());
    // One more than the line feeds, for a last line without one: "a\nb" has one feed and two
    // lines.
    size_t count = 1;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) count++;
    file.lines.reserve(count);
    // Nothing after the last line feed is no line.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        file.lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    file.crlf = !file.lines.empty() && !file.lines[0].empty() && file.lines[0].back() == '\r';
    return file;
}

std::string binding_file_line(const BindingFile& file, std::string text) {
    if (file.crlf) text += '\r';
    return text;
}

bool binding_file_write(const char* path, const BindingFile& file) {
    // Without this, a file that could not be read would be replaced by the empty line list.
    if (!file.readable) return false;
    size_t size = 0;
    for (const std::string& line : file.lines) size += line.size() + 1;
    std::string text;
    text.reserve(size);
    for (const std::string& line : file.lines) {
        text += line;
        text += '\n';
    }
    return os_write_file_atomic(path, text.data(), text.size(), nullptr);
}

std::string_view binding_skip_blanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
    return text.substr(i);
}

std::string_view binding_cut_trailing(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n')) n--;
    return text.substr(0, n);
}

bool binding_leading_int(std::string_view text, int32_t* out) {
    size_t i = 0;
    while (i < text.size() && binding_file_is_space(text[i])) i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
        value = value * 10 + (text[i] - '0');
        // Checked at each digit, so a long run of them cannot overflow the 64-bit value. One above
        // INT32_MAX passes here for the sake of "-2147483648"; without the minus, the range check
        // after the loop refuses it.
        if (value > (int64_t)INT32_MAX + 1) return false;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    *out = (int32_t)value;
    return true;
}
