// The line and value syntax of manifests and of the state file: a small
// subset of TOML read line by line.
#pragma once
#include <cstdint>
#include <string>

// Value parsers shared with the state file; each trims its input first.
bool mods_parse_string(const std::string& text, std::string* out);
bool mods_parse_bool(const std::string& text, bool* out);
bool mods_parse_signed(const std::string& text, int64_t* out);
bool mods_parse_unsigned(const std::string& text, uint32_t* out);
std::string mods_strip_comment(const std::string& line);
std::string mods_trim(const std::string& text);
// The double-quoted form that mods_parse_string reads back unchanged.
std::string mods_toml_quote(const std::string& text);

void mods_set_error(std::string* error, const std::string& message);
