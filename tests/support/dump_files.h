// Dump files as Python reads them (tests/support/dump_read.py), and the names
// a folder holds.
#pragma once
#include <string>
#include <vector>

#include "tests/support/picture_compare.h"

// The BMP as Python decodes it; false with the reason when it does not.
bool python_read_bmp(const std::string& path, RgbPicture* out, std::string* why);
// Python's one-word answer for "crc" or "json", empty when it failed.
std::string python_dump_read(const char* what, const std::string& path);
std::vector<std::string> folder_names(const std::string& path);
// The file's bytes as text; empty when it cannot be read.
std::string read_text_file(const std::string& path);
