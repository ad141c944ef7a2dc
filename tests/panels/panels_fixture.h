// What the panel suites share: a zeroed launcher context on the heap and
// small file helpers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "launcher/panels/common/launcher_context.h"

inline std::unique_ptr<LauncherContext> make_context() { return std::make_unique<LauncherContext>(); }

// Whether a frame's logged text (or any text) holds the piece.
inline bool has(const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; }

void put_file(const std::string& path, const std::vector<uint8_t>& bytes);
void put_text(const std::string& path, const std::string& text);
std::vector<uint8_t> file_bytes(const std::string& path);
std::string file_text(const std::string& path);
// Bytes that look like no archive and no header.
std::vector<uint8_t> plain_bytes(size_t count, uint8_t seed);
