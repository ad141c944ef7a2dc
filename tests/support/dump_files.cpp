/*
 * Runs a Python reader as a child process and turns its printed text into a picture or a short
 * answer; folder listing and file reading sit beside it. A picture comes as width and height, then
 * one word of hex digits per row, and it reaches the caller only once its size has been checked.
 */
#include "tests/support/dump_files.h"

#include <sstream>

#include "runtime/common/os.h"

bool python_read_bmp(const std::string& path, RgbPicture* out, std::string* why) {
    std::string text;
    if (os_run_capture({TESSERA_PYTHON, TESSERA_DUMP_READ, "bmp", path}, &text) != 0) {
        *why = "python3 could not read " + path + ": " + text;
        return false;
    }
    std::istringstream in(text);
    RgbPicture p;
    in >> p.width >> p.height;
    std::string row;
    for (int y = 0; y < p.height && in >> row; y++) {
        // Six hex digits make a pixel, so a row of 256 pixels has 1536 characters. A row of
        // another length ends the reading, and the size check below then reports a short picture.
        if ((int)row.size() != p.width * 6) break;
        for (size_t i = 0; i < row.size(); i += 2) p.rgb.push_back((uint8_t)std::stoi(row.substr(i, 2), nullptr, 16));
    }
    if (p.rgb.size() != (size_t)p.width * p.height * 3) {
        *why = "short picture from " + path;
        return false;
    }
    *out = p;
    return true;
}

std::string python_dump_read(const char* what, const std::string& path) {
    std::string text;
    if (os_run_capture({TESSERA_PYTHON, TESSERA_DUMP_READ, what, path}, &text) != 0) return "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::vector<std::string> folder_names(const std::string& path) {
    std::vector<std::string> names;
    os_list_directory(path.c_str(), &names);
    return names;
}

// An empty file and an unreadable one give the same result.
std::string read_text_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!os_read_file(path.c_str(), 256u << 20, &bytes, &error)) return "";
    return std::string(bytes.begin(), bytes.end());
}
