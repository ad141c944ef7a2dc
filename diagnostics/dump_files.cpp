/*
 * Puts finished byte buffers on disk by atomic replacement. Pictures are first built whole in
 * memory, so a refused one never touches the disk.
 */
#include "diagnostics/dump_files.h"

#include "diagnostics/bmp_file.h"
#include "runtime/common/little_endian.h"
#include "runtime/common/os.h"

bool dump_write_file(const std::string& path, const void* data, size_t size) {
    // The reason for a failure is dropped here; callers learn only false.
    std::string error;
    return os_write_file_atomic(path.c_str(), data, size, &error);
}

// out must hold 2 * count bytes; 0x1234 becomes 0x34, 0x12.
void dump_words_le(const uint16_t* words, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; i++) put_u16(out + 2 * i, words[i]);
}

bool dump_write_bmp_32(const std::string& path, const void* pixels, int32_t pitch, int32_t width, int32_t height) {
    std::vector<uint8_t> file = bmp_file_32(pixels, pitch, width, height);
    return !file.empty() && dump_write_file(path, file.data(), file.size());
}

bool dump_write_bmp_24(const std::string& path, const void* pixels, int32_t pitch, int32_t width, int32_t height) {
    std::vector<uint8_t> file = bmp_file_24(pixels, pitch, width, height);
    return !file.empty() && dump_write_file(path, file.data(), file.size());
}
