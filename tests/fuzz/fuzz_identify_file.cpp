// Any bytes as a chosen game file: identified against a build that expects
// digests and knows dumps, with a note that always ends inside its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/dump_identify.h"

// Runs the identifier on the whole input, first byte included, while the low three bits of that
// byte choose which expected digests a fresh context holds. The verdict, digest texts and note are
// then checked, and a broken rule aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t kSha[1][32] = {{1, 2, 3}};
    static const char* const kSha1[] = {"0000000000000000000000000000000000000000"};
    static const KnownDumpRow kRows[] = {
        {"Title", "ab", nullptr, nullptr, 1, nullptr},
        {"Other", nullptr, nullptr, "00000000", 0, "A note."},
        {nullptr, nullptr, "da39a3ee5e6b4b0d3255bfef95601890afd80709", nullptr, 0, nullptr},
    };
    auto ctx = std::make_unique<LauncherContext>();
    ctx->display_name = "Game";
    ctx->dump_hint = "Hint.";
    ctx->known_dumps = kRows;
    // Must equal the number of rows in kRows, as the pointer carries no length.
    ctx->known_dump_count = 3;
    // A first byte of 5 sets the CRC-32 and SHA-1 but no SHA-256; an empty input sets none.
    const uint8_t mode = size ? data[0] : 0;
    if (mode & 1) {
        ctx->expected_crc32_set = 1;
        ctx->expected_crc32 = 0x12345678;
    }
    if (mode & 2) {
        ctx->expected_sha256 = kSha;
        ctx->expected_sha256_count = 1;
    }
    if (mode & 4) {
        ctx->expected_sha1 = kSha1;
        ctx->expected_sha1_count = 1;
    }
    launcher_identify_file(ctx.get(), data, size);
    if (ctx->game_verdict < kVerdictVerified || ctx->game_verdict > kVerdictArchive) abort();
    // Two hex digits per byte: 32, 20 and 4 bytes give these lengths, whichever digests were
    // expected.
    if (std::strlen(ctx->game_sha256) != 64 || std::strlen(ctx->game_sha1) != 40 || std::strlen(ctx->game_crc32) != 8)
        abort();
    // The search is bounded by the array, where strlen would run past an unterminated note.
    if (std::memchr(ctx->game_verdict_note, 0, sizeof ctx->game_verdict_note) == nullptr) abort();
    return 0;
}
