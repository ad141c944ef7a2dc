// What the host knows of the running title's ROM: filled by start-up from
// the title descriptor, read by ROM choice, verification and the launcher.
#pragma once
#include <cstdint>

#include "host/rom_identify.h"

struct HostTitleIdentity {
    const char* display_name;
    const char* region;
    const char* rom_file_name;
    const char* expected_sha256;  // 64 hex digits when the title names its dump
    const char* expected_crc32;   // 8 hex digits
    const char* const* known_dump_rows;  // SHA-1 texts of further accepted dumps
    int32_t known_dump_count;
    const char* rom_hint;
};

extern const HostTitleIdentity* g_host_title;
// The host's known-dump catalogue (the title's rows plus its own dump).
extern const KnownDump* g_known_dumps;
extern int32_t g_known_dump_count;

// The row is this title's dump.
bool host_match_title_rom(const KnownDump* row);
// The title's expected SHA-256 (raw) and CRC-32; false unless both are
// well-formed hex of the right length.
bool host_parse_expected_digests(uint8_t sha256_out[32], uint32_t* crc32_out);
