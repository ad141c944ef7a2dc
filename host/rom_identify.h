// Identifying a ROM image: digests against the title's known dumps,
// archive signatures, and the internal header for a human explanation.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/common/host_log.h"

struct KnownDump {
    const char* name;
    const char* sha256;
    const char* sha1;
    const char* crc32;
    const char* note;
};

enum RomVerdict : int32_t {
    kRomAccepted = 0,
    kRomWrong = 1,
    kRomNotRecognized = 2,
    kRomArchive = 3,
    kRomUnreadable = 4,
};

struct RomIdentity {
    int32_t verdict;
    const char* archive_kind;  // "ZIP", "7-Zip", "RAR", "gzip", or null
    int32_t dump_index;        // matching known-dump row, -1 when none
    char sha256_hex[65];
    char sha1_hex[41];
    char crc32_hex[9];
};

// Caption of a verdict ("Wrong ROM", ...); empty for an accepted file.
const char* rom_verdict_title(int32_t verdict);

int32_t rom_identify(const uint8_t* image, size_t size, const KnownDump* dumps, int count,
                     const char* expected_sha256, const char* game_name, const char* hint, RomIdentity* identity,
                     char* text, size_t capacity);
// "ZIP", "7-Zip", "RAR" or "gzip" when the bytes begin like that archive;
// null otherwise.
const char* rom_archive_kind(const uint8_t* bytes, size_t size);
int rom_find_known_dump(const KnownDump* table, int count, const char* sha256);
bool rom_known_dump_matches(const KnownDump* row, const char* sha256, const char* sha1, const char* crc32);
// Drops a 512-byte copier header: a file whose size is 512 past a whole
// kilobyte carries one.
void rom_skip_copier_header(const uint8_t** image, size_t* size);
bool rom_header_text(const uint8_t* image, size_t size, bool short_form, char* out, size_t capacity);
int32_t rom_header_score(const uint8_t* image, size_t size, size_t offset);
uint16_t rom_checksum(const uint8_t* image, size_t size);

// Appends formatted text to the text already in buf when it has room;
// returns the length the appended text needs (or the current length when
// the buffer is already full).
int host_buf_appendf(char* buf, size_t capacity, const char* fmt, ...) TESSERA_PRINTF(3, 4);
