// The other systems' binding files belong to their own runtimes as much as
// to the launcher: a rewrite reads every line, changes only the lines it
// manages and replaces the file whole (temporary file beside it, rename).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// No binding or settings file comes near this; a larger one is left alone.
constexpr int64_t kBindingFileMaxBytes = 1 << 20;

struct BindingFile {
    // Split at line feeds; a carriage return before one stays in its line,
    // so the line is written back as it came.
    std::vector<std::string> lines;
    bool readable;  // false: the file is there but cannot be read; leave it alone
    bool crlf;      // the first line ends in CR (LF): lines put in get one too
};

// A missing file is readable and has no lines. A file that cannot be read,
// or is too large to be a binding file, says why on standard error.
BindingFile binding_file_read(const char* path);
// Blanks between the words of a binding line: space, tab and the line ends.
inline bool binding_file_is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// A line the launcher puts into the file, in the file's line-ending style.
std::string binding_file_line(const BindingFile& file, std::string text);
// The one way the binding files are written: every line followed by a line
// feed, into a temporary file renamed over the old one. False, with the
// old file untouched, when it cannot be written.
bool binding_file_write(const char* path, const BindingFile& file);

// Text without leading spaces and tabs.
std::string_view binding_skip_blanks(std::string_view text);
// Text without trailing spaces, tabs, carriage returns and line feeds.
std::string_view binding_cut_trailing(std::string_view text);
// A decimal integer at the start of the text: leading white space and a
// sign allowed, the rest ignored. False when there are no digits or the
// number does not fit 32 bits.
bool binding_leading_int(std::string_view text, int32_t* out);
