// The line grammar of config.ini, the one the reader and the writer both
// go by: what a header, an include, a key line and a comment are, and the
// section names.
#pragma once
#include <cstddef>

#include "host/host_config.h"

enum ConfigLineKind {
    kConfigLineBlank,    // nothing but blanks and a comment
    kConfigLineHeader,   // "[Name]", then at most blanks and a comment
    kConfigLineInclude,  // "!include name"
    kConfigLineKey,      // "key = value"
    kConfigLineOther,    // anything else (the reader says "Expecting 'key=value'")
};

// One line as both see it. Spans point into the line given; a "#" starts a
// comment wherever it stands, and a NUL byte ends the line.
struct ConfigLine {
    ConfigLineKind kind;
    const char* text;  // what the line says: without the blanks around it and its comment
    size_t text_length;
    int section;  // header: its ConfigSection, kConfigSectionInvalid for an unknown or malformed one
    const char* key;  // key line: the key, without the blanks around it
    size_t key_length;
    const char* value;  // key line: the value, without the blanks around it
    size_t value_length;
    const char* include;  // include line: the rest of the line after "!include "
    // A blank line whose comment is itself a key line ("# Volume = 50"):
    // the writer brings such a line back when it sets that key.
    const char* commented_key;
    size_t commented_key_length;
};

ConfigLine config_parse_line(const char* line);

// The header name of a section, as the writer adds it.
const char* config_section_name(int section);

// The line names this key (case ignored).
bool config_key_is(const char* key, size_t length, const char* name);
