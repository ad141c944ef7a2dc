// Writing a fixture file and reading back what a store wrote.
#pragma once
#include <cstdio>
#include <string>

#include "tests/support/dump_files.h"

inline void write_text_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}
