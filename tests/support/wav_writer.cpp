/*
 * Fills a 44-byte header in memory, field by field, and writes it followed by the samples.
 * Failures to open, write or close come back as false with a message in error.
 */
#include "tests/support/wav_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

// Shifting fixes the order as little-endian on any host: 0x01020304 is stored as 04 03 02 01.
static void put_u32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

static void put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

bool wav_write_pcm16(const char* path, const int16_t* samples, uint32_t frames, uint32_t channels,
                     uint32_t rate, std::string* error) {
    uint32_t data_bytes = frames * channels * 2;
    uint8_t header[44];
    memcpy(header, "RIFF", 4);
    // This size excludes the 8 bytes up to and including itself, which leaves 36 of the header's
    // 44 plus the samples.
    put_u32(header + 4, 36 + data_bytes);
    memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);
    put_u16(header + 20, 1);  // PCM
    put_u16(header + 22, static_cast<uint16_t>(channels));
    put_u32(header + 24, rate);
    // Bytes per second: 48000 Hz in stereo gives 192000, with 4 bytes per frame in the next field.
    put_u32(header + 28, rate * channels * 2);
    put_u16(header + 32, static_cast<uint16_t>(channels * 2));
    put_u16(header + 34, 16);
    memcpy(header + 36, "data", 4);
    put_u32(header + 40, data_bytes);

    FILE* f = fopen(path, "wb");
    if (!f) {
        *error = std::string(path) + ": " + strerror(errno);
        return false;
    }
    bool ok = fwrite(header, 1, sizeof(header), f) == sizeof(header) &&
              fwrite(samples, 2, static_cast<size_t>(frames) * channels, f) == static_cast<size_t>(frames) * channels;
    // fclose comes first so that the file is closed even after a failed write, and an error in
    // flushing the buffer counts too.
    ok = (fclose(f) == 0) && ok;
    if (!ok) *error = std::string(path) + ": write failed";
    return ok;
}

std::string wav_output_path(const char* name) {
    std::filesystem::path dir = TESSERA_TEST_OUTPUT;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / name).string();
}
