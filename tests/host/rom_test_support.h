// Small ROM images and files for identification tests.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A LoROM image with a header at $7FC0 whose checksum and complement are valid.
inline std::vector<uint8_t> make_lorom(size_t size, const char* title, uint8_t region, uint8_t version) {
    std::vector<uint8_t> rom(size);
    for (size_t i = 0; i < size; i++) rom[i] = (uint8_t)(i * 7 + 3);
    uint8_t* h = rom.data() + 0x7FC0;
    for (int i = 0; i < 21; i++) h[i] = ' ';
    for (int i = 0; title[i] && i < 21; i++) h[i] = (uint8_t)title[i];
    h[21] = 0x20;
    h[25] = region;
    h[27] = version;
    h[28] = 0xFF, h[29] = 0xFF, h[30] = 0, h[31] = 0;  // any valid pair adds the same
    h[60] = 0x00, h[61] = 0x80;
    uint32_t sum = 0;
    for (uint8_t b : rom) sum += b;  // power-of-two sizes only
    uint16_t checksum = (uint16_t)sum;
    h[30] = (uint8_t)checksum, h[31] = (uint8_t)(checksum >> 8);
    h[28] = (uint8_t)~checksum, h[29] = (uint8_t)(~checksum >> 8);
    return rom;
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back((uint8_t)c);
    std::fclose(f);
    return out;
}

inline std::string test_roms_dir() {
    const char* env = std::getenv("TESSERA_TEST_ROMS");
    return env && env[0] ? env : TESSERA_DEFAULT_TEST_ROMS;
}
