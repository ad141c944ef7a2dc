// Reads the 32-bit bottom-up BMP files the OpenGL screenshots write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Pixels as 0x00RRGGBB, rows top to bottom; false when the bytes are not a
// 32-bit uncompressed BMP.
bool bmp_read(const std::string& bytes, int* w, int* h, std::vector<uint32_t>* pixels);
