// The line rules the three keyboard binding files share when read.
#pragma once

struct KeybindFileVisitor {
    // "[name]" lines: the text after "[" cut at "]".
    void (*on_section)(void* user, const char* name);
    // "key = value" lines: the key trimmed and lower-cased, the value trimmed.
    void (*on_pair)(void* user, const char* key, const char* value);
    void* user;
};

// Walks the file's lines, skipping blank lines, "#" and ";" comments and
// lines without "="; false when the file cannot be read.
bool keybind_file_read(const char* path, const KeybindFileVisitor& visitor);
