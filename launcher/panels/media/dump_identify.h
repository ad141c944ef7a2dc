// Telling the player whether the chosen game file is the dump the build was
// made from: digests, known dumps, archives; and keeping the disc list, the
// MSU-1 offer and the remembered paths in step with the choice.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/launcher_contract.h"

struct LauncherContext;

// game_verdict values.
enum LauncherVerdict : int32_t {
    kVerdictNone = 0,
    kVerdictVerified = 1,
    kVerdictNotVerified = 2,  // nothing to compare with
    kVerdictWrongDump = 3,
    kVerdictUnrecognised = 4,
    kVerdictArchive = 5,
    kVerdictUnreadable = 6,
};

// What the build accepts.
struct DumpExpectation {
    uint32_t crc32 = 0;
    bool crc32_set = false;
    const uint8_t (*sha256)[32] = nullptr;
    uint64_t sha256_count = 0;
    const char* const* sha1 = nullptr;  // hex
    uint64_t sha1_count = 0;
    const KnownDumpRow* known_dumps = nullptr;
    int32_t known_dump_count = 0;
};

// One file judged against a DumpExpectation.
struct DumpIdentity {
    int32_t verdict;
    size_t header_bytes;  // skipped before hashing
    char sha256[65];      // lower-case hex
    char sha1[41];        // lower-case hex
    char crc32[9];        // upper-case hex
    bool crc32_match, sha256_match, sha1_match;
    int32_t known_row;         // the matching known dump, -1 when none
    bool mismatch;             // the build expects digests the file does not have
    const char* archive_kind;  // "ZIP", "7-Zip", "RAR", "gzip" or null
};

// 16 for an iNES header, 512 for a copier header, else 0.
size_t launcher_dump_header_bytes(const uint8_t* bytes, size_t size);
void launcher_dump_identify(const DumpExpectation* expect, const uint8_t* bytes, size_t size, DumpIdentity* out);

// True when the row gives at least one digest and every one it gives equals
// the file's (whole, ignoring letter case).
bool launcher_known_dump_matches(const KnownDumpRow* row, const char* sha256, const char* sha1, const char* crc32);
// The phrase naming the dump the build needs; empty when it names none.
void launcher_required_dump_text(const LauncherContext* ctx, char* out, size_t capacity);

// The game-file setter: stores the path, measures and judges the file
// (disc systems: probes the disc), syncs the disc list, recomputes the
// MSU-1 offer. An ".sbi" path goes to the host's SBI attach instead.
void launcher_set_game_file(LauncherContext* ctx, const char* path);
// Digests, matches, known dump, verdict and note for the file's bytes.
void launcher_identify_file(LauncherContext* ctx, const uint8_t* bytes, size_t size);

void launcher_sync_disc_choice(LauncherContext* ctx);
void launcher_probe_disc(LauncherContext* ctx);
// The part after the last "/" or "\".
const char* launcher_file_name_part(const char* path);
// The same file name: equal paths, or equal last components ignoring A-Z case.
bool launcher_same_file_name(const char* a, const char* b);

// Makes "dir/game.msu1.sfc" from the chosen "dir/game.sfc" and the host's
// MSU-1 patch, and selects it.
void launcher_msu1_patch_copy(LauncherContext* ctx);
// Writes rom.cfg, disc.cfg and bios.cfg in the working and executable
// folders and tells the host the chosen paths.
void launcher_remember_paths(LauncherContext* ctx);
