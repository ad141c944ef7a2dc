/*
 * Writes whole files, reads them back and makes repeatable byte patterns for tests. The text
 * helpers go through the byte helpers, so line endings and zero bytes are kept as given.
 */
#include "tests/panels/panels_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "runtime/common/os.h"

void put_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT returns from this helper alone; the calling test is marked failed but goes
    // on.
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    ASSERT_EQ(std::fclose(f), 0);
}

void put_text(const std::string& path, const std::string& text) { put_file(path, {text.begin(), text.end()}); }

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    os_read_file(path.c_str(), 256u << 20, &bytes, nullptr);
    return bytes;
}

std::string file_text(const std::string& path) {
    std::vector<uint8_t> bytes = file_bytes(path);
    return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> plain_bytes(size_t count, uint8_t seed) {
    std::vector<uint8_t> v(count);
    uint32_t x = 0x9E3779B9u ^ seed;
    for (auto& b : v) {
        // The top byte is taken because the low bits of such a generator repeat quickly.
        x = x * 1664525u + 1013904223u;
        b = (uint8_t)(x >> 24);
    }
    // No archive signature or iNES header starts with this byte.
    if (!v.empty()) v[0] = 0xC3;
    return v;
}
