/*
 * Decides whether a known dump belongs to the running title and turns the title's expected digests
 * from hex text into numbers. Both functions read g_host_title, which must be set first; while it
 * is null they return false.
 */
#include "host/title_identity.h"

#include "runtime/common/text.h"

#include <cstring>

const HostTitleIdentity* g_host_title;
const KnownDump* g_known_dumps;
int32_t g_known_dump_count;

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool all_hex(const char* s, size_t length) {
    if (!s || std::strlen(s) != length) return false;
    for (size_t i = 0; i < length; i++)
        if (hex_value(s[i]) < 0) return false;
    return true;
}

}  // namespace

bool host_match_title_rom(const KnownDump* row) {
    if (!row || !g_host_title) return false;
    const char* expected = g_host_title->expected_sha256;
    // A 64-character SHA-256 decides alone; the SHA-1 rows are consulted only when the title has
    // none.
    if (expected && std::strlen(expected) == 64) return row->sha256 && text_equal_nocase(row->sha256, expected);
    if (!row->sha1) return false;
    for (int i = 0; g_host_title->known_dump_rows && i < g_host_title->known_dump_count; i++) {
        const char* sha1 = g_host_title->known_dump_rows[i];
        if (sha1 && text_equal_nocase(sha1, row->sha1)) return true;
    }
    return false;
}

bool host_parse_expected_digests(uint8_t sha256_out[32], uint32_t* crc32_out) {
    // Both texts are checked before anything is written, so the outputs stay untouched on failure
    // and hex_value() cannot return -1 below.
    if (!g_host_title || !all_hex(g_host_title->expected_sha256, 64) || !all_hex(g_host_title->expected_crc32, 8))
        return false;
    const char* s = g_host_title->expected_sha256;
    // Two digits make a byte, high half first: "3f" gives 3 << 4 | 15, which is 63.
    for (int i = 0; i < 32; i++) sha256_out[i] = (uint8_t)(hex_value(s[2 * i]) << 4 | hex_value(s[2 * i + 1]));
    uint32_t crc = 0;
    for (int i = 0; i < 8; i++) crc = crc << 4 | (uint32_t)hex_value(g_host_title->expected_crc32[i]);
    *crc32_out = crc;
    return true;
}
