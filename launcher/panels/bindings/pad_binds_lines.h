// What the pad-mapping store's reader and its rewrite share: how one line
// of input.ini is seen, section kinds, and the small text rules of values.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/panels/bindings/pad_binds.h"

enum class PadLineKind { Skip, Section, Value, Other };  // Skip: blank or comment

struct PadLine {
    PadLineKind kind;
    std::string_view section;  // after "[", cut at "]" and at 95 characters
    std::string_view key;      // before the first "=", trailing white space removed
    std::string_view value;    // after it, white space trimmed
};

enum class PadSectionKind { Foreign, Gamepads, Mapping, Device };

PadLine pad_binds_read_line(std::string_view raw);
// The kind of a section name as written (compared lower-cased); a device
// section hands back its key, lower-cased and cut to 39 characters.
PadSectionKind pad_binds_section_kind(std::string_view name, char device_key[kPadBindsKeyBytes]);
// The file's lines, split at line feeds; a last line without one counts.
std::vector<std::string_view> pad_binds_split_lines(std::string_view text);
// The same one line at a time, for a single pass: the first line goes from
// text into line; false when text has none left.
bool pad_binds_take_line(std::string_view* text, std::string_view* line);

// Copies cut to capacity - 1 characters (without the blanks a cut leaves at
// the end), lower-cased when asked.
void pad_binds_copy(char* out, int capacity, std::string_view text, bool lower = false);
int pad_binds_input_count(const PadBindsSpec* spec);
int pad_binds_name_width(const PadBindsSpec* spec);
// The input a line key names (cut to 31 characters, any case), or -1.
int pad_binds_input_index(const PadBindsSpec* spec, std::string_view name);
// A source as stored: its first entry when it lists several, trimmed and
// lower-cased, cut to 47 characters; "none" and "disabled" are empty.
void pad_binds_source_of(std::string_view value, char out[kPadBindsSourceBytes]);
// The leading decimal integer of a value ("12.7" is 12, no digits 0).
int pad_binds_leading_int(std::string_view value);
int pad_binds_clamp_deadzone(int value);

// A device key cut to 39 characters and lower-cased, as the file reads it
// back; false for an empty key or one with a character that would make it
// another line or section there (blanks, controls, "[]=#;").
bool pad_binds_usable_key(std::string_view key, char out[kPadBindsKeyBytes]);
const PadBindsDevice* pad_binds_device_in_use(const PadBindsStore* store, std::string_view key);
inline PadBindsDevice* pad_binds_device_in_use(PadBindsStore* store, std::string_view key) {
    return const_cast<PadBindsDevice*>(pad_binds_device_in_use(static_cast<const PadBindsStore*>(store), key));
}
bool pad_binds_key_forgotten(const PadBindsStore* store, std::string_view key);

// Reads the file whole. Missing is no error; Refused (the reason printed)
// is a file that is there but cannot be read or is too large to be a pad
// mapping: it must not be written over.
enum class PadFileRead { Missing, Read, Refused };
PadFileRead pad_binds_read_file(const char* path, std::vector<uint8_t>* bytes);

// The one way the store reaches its file: the new text is merged over the
// file as it stands and replaces it through a temporary file. False (the
// old file kept) when it cannot be read or written.
bool pad_binds_write_file(PadBindsStore* store);
// The same over the file's text as just read (the store's open, which has
// it in hand).
bool pad_binds_write_over(PadBindsStore* store, std::string_view old_text);
// The text that write puts in place of old_text (empty: no file yet).
std::string pad_binds_merge_text(const PadBindsStore* store, std::string_view old_text);
