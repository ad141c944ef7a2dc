// Text utilities shared by the configuration, key-binding and shader-preset
// readers: a growable byte buffer, a whole-file reader, in-place cursors.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TextBuffer {
    uint8_t* data;
    uint64_t length;
    uint64_t capacity;
};

void text_buffer_append(TextBuffer* buf, const void* src, uint64_t count);
void text_buffer_free(TextBuffer* buf);

// Whole file of at most max_size bytes, NUL-terminated; null when it cannot
// be opened, is not a regular readable file or is larger (refused before
// any of it is read), with the reason in *error when asked. The caller
// frees the block with free().
char* text_read_file(const char* path, uint64_t max_size, uint64_t* out_length, std::string* error = nullptr);

// 3 when the text begins with a UTF-8 byte-order mark (as some editors
// save), else 0: readers skip it, and rewriters keep it where it was.
uint64_t text_bom_length(const char* text, uint64_t length);

char* text_next_line(char** cursor);
char* text_next_field(char** cursor, char delimiter);
char* text_next_word(char** cursor);
char* text_split_key_value(char* line);
uint8_t text_parse_bool(const char* word, uint8_t* out_flag);
const char* text_skip_prefix(const char* text, const char* prefix);
const char* text_skip_prefix_nocase(const char* text, const char* prefix);
int32_t text_equal_nocase(const char* a, const char* b);
void text_assign_copy(char** dst, const char* src);
// A byte inside a UTF-8 character, after its first.
inline bool text_utf8_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
// The length of text cut to at most max_bytes without splitting a UTF-8
// character.
size_t text_utf8_cut(const char* text, size_t max_bytes);
// Copies text (none: the empty text) into out, cut to capacity - 1 bytes at
// a UTF-8 character's start and always terminated; out may overlap text.
void text_copy(char* out, size_t capacity, const char* text);
// True for a text that is there and not empty.
inline bool text_given(const char* text) { return text && text[0]; }
char* text_path_sibling(const char* path, const char* file_name);
// The parts as a sentence lists them: "a", "a and b", "a, b and c".
std::string text_join_listed(const std::vector<std::string>& parts);
// The length of the first line when text (length bytes, no line breaks) is
// broken into lines of at most width characters: up to its last blank that
// leaves the line at least half full, else cut at width. *next is where the
// rest begins (past that blank).
size_t text_line_break(const char* text, size_t length, size_t width, size_t* next);
