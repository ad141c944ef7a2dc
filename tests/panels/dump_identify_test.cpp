/*
 * Checks how a file's bytes become digests, a verdict and a note for the player. Inputs are built
 * in memory or in a temporary folder, go through launcher_set_game_file, launcher_identify_file or
 * launcher_dump_identify, and the results are read back from the context or a DumpIdentity.
 * Expected digests come from outside commands in the first test and from the runtime's own hash
 * functions, through digests_of, in later ones. The tests that run commands need sha256sum,
 * sha1sum, zip, gzip, 7z and a Python interpreter on the machine.
 */
#include "launcher/panels/media/dump_identify.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "tests/panels/panels_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The checksum tools print the digest, a space and then the file name, so the text up to the first
// space is the digest. EXPECT is used because ASSERT cannot return from a function that has a
// result.
std::string tool_digest(const char* tool, const std::string& path) {
    std::string out;
    EXPECT_EQ(os_run_capture({tool, path}, &out), 0) << tool;
    return out.substr(0, out.find(' '));
}

// The "%08X" format gives eight upper-case digits with leading zeros, the form the context's CRC
// text has; substr drops the newline that print adds.
std::string python_crc32(const std::string& path) {
    std::string out;
    EXPECT_EQ(os_run_capture({TESSERA_PYTHON, "-c",
                              "import sys, zlib; print('%08X' % zlib.crc32(open(sys.argv[1], 'rb').read()))", path},
                             &out),
              0);
    return out.substr(0, 8);
}

// Each digest is kept in the forms the tests need: texts for KnownDumpRow, and the raw SHA-256
// bytes and CRC-32 number for DumpExpectation.
struct Digests {
    std::string sha256, sha1, crc32;
    uint8_t raw256[32];
    uint32_t crc;
};

// Hashes all the bytes it is given and skips no header, so it agrees with the launcher only for
// input that has none.
Digests digests_of(const Bytes& b) {
    Digests d;
    uint8_t s1[20];
    // Room for the 64 digits of a SHA-256 and the terminator; the 40 digits of the SHA-1 reuse it,
    // which is why each text is copied out before the next call.
    char hex[65];
    sha256_digest(b.data(), b.size(), d.raw256);
    hex_lower(d.raw256, 32, hex);
    d.sha256 = hex;
    sha1_digest(b.data(), b.size(), s1);
    hex_lower(s1, 20, hex);
    d.sha1 = hex;
    d.crc = crc32_compute(b.data(), b.size());
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", d.crc);
    d.crc32 = crc;
    return d;
}

std::string upper(std::string s) {
    // toupper is undefined for negative values other than EOF, which a plain char may hold, hence
    // the cast.
    for (char& c : s) c = (char)std::toupper((unsigned char)c);
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

}  // namespace

// The digests cover the file after its header, as the system's own tools
// compute them for the same bytes.
TEST(DumpIdentify, DigestsAfterTheHeaderAgreeWithSystemTools) {
    TempDir dir;
    // 40000 bytes are 39 x 1024 + 64, so the size does not suggest a copier header and only the
    // four signature bytes can cause a skip.
    Bytes ines = plain_bytes(40000, 3);
    std::memcpy(ines.data(), "NES\x1A", 4);
    struct Case {
        const char* name;
        Bytes file;
        size_t skipped;
    };
    // The sizes carry the rule: 1049088 and 512 each leave 512 over a multiple of 1024, while 3000
    // leaves 952. The last case has 1536 bytes, which also leaves 512, but it starts with the iNES
    // signature and so loses 16 bytes rather than 512.
    const Case cases[] = {
        {"copier header", plain_bytes(1049088, 1), 512},
        {"only a header", plain_bytes(512, 2), 512},
        {"no header", plain_bytes(3000, 4), 0},
        {"iNES header", ines, 16},
        {"iNES beats the copier rule", [] {
             Bytes b = plain_bytes(1536, 5);
             std::memcpy(b.data(), "NES\x1A", 4);
             return b;
         }(), 16},
    };
    for (const Case& c : cases) {
        const std::string file = dir.file("game.bin"), body = dir.file("body.bin");
        put_file(file, c.file);
        // The body file holds just the bytes that should be hashed, so the tools need to know
        // nothing about headers.
        put_file(body, Bytes(c.file.begin() + (long)c.skipped, c.file.end()));
        auto ctx = make_context();
        launcher_set_game_file(ctx.get(), file.c_str());
        EXPECT_EQ(ctx->game_sha256, tool_digest("sha256sum", body)) << c.name;
        EXPECT_EQ(ctx->game_sha1, tool_digest("sha1sum", body)) << c.name;
        EXPECT_EQ(ctx->game_crc32, python_crc32(body)) << c.name;
        // The context has no expected digest and no known dump, so the file is hashed but there is
        // nothing to verify it against.
        EXPECT_EQ(ctx->game_verdict, kVerdictNotVerified) << c.name;
    }
    // A 512-byte file hashes nothing after its header: the empty input's digests.
    auto ctx = make_context();
    put_file(dir.file("h.bin"), plain_bytes(512, 9));
    launcher_set_game_file(ctx.get(), dir.file("h.bin").c_str());
    EXPECT_STREQ(ctx->game_sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_STREQ(ctx->game_crc32, "00000000");
}

// A row matches when every digest it gives agrees, in either letter case. Null and empty texts are
// passed over, but at least one digest must be given, or a row without any would match every file.
TEST(DumpIdentify, KnownDumpRowMatching) {
    const Digests d = digests_of(plain_bytes(100, 1));
    const std::string other(64, 'a'), crc_lower = lower(d.crc32), sha_upper = upper(d.sha256);
    // One digit short of the full 64: a comparison that stopped at the end of the shorter text
    // would take it for a match.
    const std::string prefix = d.sha256.substr(0, 63);
    const struct {
        KnownDumpRow row;
        bool match;
    } cases[] = {
        {{"crc only, lower case", nullptr, nullptr, crc_lower.c_str(), 0, nullptr}, true},
        {{"every digest", d.sha256.c_str(), d.sha1.c_str(), d.crc32.c_str(), 0, nullptr}, true},
        {{"upper-case sha", sha_upper.c_str(), nullptr, nullptr, 0, nullptr}, true},
        {{"one wrong digest", other.c_str(), d.sha1.c_str(), d.crc32.c_str(), 0, nullptr}, false},
        {{"empty texts count as missing", "", "", "", 0, nullptr}, false},
        {{"no digest", nullptr, nullptr, nullptr, 0, nullptr}, false},
        {{"a prefix is not the digest", prefix.c_str(), nullptr, nullptr, 0, nullptr}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launcher_known_dump_matches(&c.row, d.sha256.c_str(), d.sha1.c_str(), d.crc32.c_str()), c.match)
            << c.row.label;
    EXPECT_FALSE(launcher_known_dump_matches(nullptr, d.sha256.c_str(), d.sha1.c_str(), d.crc32.c_str()));
}

// Title rows, those with 1 in the fifth field, decide the verdict when there are any; otherwise
// the build's expected digests do, and every kind given must agree. A match with a row that is not
// a title row names the file but does not verify it.
TEST(DumpIdentify, VerdictTable) {
    // 4096 is a multiple of 1024, so no header is skipped and digests_of sees the same bytes as
    // the launcher.
    const Bytes file = plain_bytes(4096, 7);
    const Digests d = digests_of(file);
    const Digests other = digests_of(plain_bytes(4096, 8));
    const char* sha1_list[] = {d.sha1.c_str()};
    const std::string sha1_upper = upper(d.sha1);
    const char* sha1_upper_list[] = {sha1_upper.c_str()};
    // The expectation takes a pointer to arrays of 32 bytes together with a count, so one digest
    // is passed as the address of its array with a count of 1.
    const uint8_t(*own)[32] = &d.raw256;
    const uint8_t(*wrong)[32] = &other.raw256;
    const KnownDumpRow title_row = {"Game (USA)", d.sha256.c_str(), nullptr, nullptr, 1, nullptr};
    const KnownDumpRow other_title = {"Game (USA)", other.sha256.c_str(), nullptr, nullptr, 1, nullptr};
    const KnownDumpRow same_other = {"Game (Europe)", nullptr, nullptr, d.crc32.c_str(), 0, nullptr};
    struct Case {
        const char* name;
        DumpExpectation expect;
        std::vector<KnownDumpRow> rows;
        int32_t verdict;
        int32_t row;
    };
    // The last two columns are the verdict and the index of the matching row, or -1 for none. In
    // the title row case the CRC has its lowest bit flipped and the SHA-256 is another file's, so
    // the build's digests would refuse the file; other_title at index 0 fails, title_row at index
    // 1 matches, and the result is verified with row 1.
    const Case cases[] = {
        {"nothing to compare with", {}, {}, kVerdictNotVerified, -1},
        {"a known dump, but no title row to compare with", {}, {same_other}, kVerdictNotVerified, 0},
        {"every expected digest", {.crc32 = d.crc, .crc32_set = true, .sha256 = own, .sha256_count = 1, .sha1 = sha1_list, .sha1_count = 1}, {}, kVerdictVerified, -1},
        {"SHA-1 in another letter case", {.sha1 = sha1_upper_list, .sha1_count = 1}, {}, kVerdictVerified, -1},
        {"CRC-32 alone of CRC-32 and SHA-256", {.crc32 = d.crc, .crc32_set = true, .sha256 = wrong, .sha256_count = 1}, {}, kVerdictUnrecognised, -1},
        {"a title row beats the build's digests", {.crc32 = d.crc ^ 1, .crc32_set = true, .sha256 = wrong, .sha256_count = 1}, {other_title, title_row},
         kVerdictVerified, 1},
        {"a known dump the build does not accept", {.crc32 = d.crc ^ 1, .crc32_set = true}, {same_other, other_title}, kVerdictWrongDump,
         0},
        {"a later title row replaces the first match", {}, {same_other, title_row}, kVerdictVerified, 1},
        {"title rows but no match", {}, {other_title}, kVerdictUnrecognised, -1},
    };
    for (const Case& c : cases) {
        // The table is const, so the row pointer and count are filled into a copy. The pointer
        // leads into c.rows, which lives as long as the table.
        DumpExpectation e = c.expect;
        e.known_dumps = c.rows.data();
        e.known_dump_count = (int32_t)c.rows.size();
        DumpIdentity id;
        launcher_dump_identify(&e, file.data(), file.size(), &id);
        EXPECT_EQ(id.verdict, c.verdict) << c.name;
        EXPECT_EQ(id.known_row, c.row) << c.name;
        // The digests are filled in whatever the verdict is, even when no row matches.
        EXPECT_EQ(id.sha256, d.sha256) << c.name;
    }
}

TEST(DumpIdentify, ArchivesMadeByTheirToolsAreNotGameFiles) {
    TempDir dir;
    put_file(dir.file("game.sfc"), plain_bytes(8192, 1));
    std::string out;
    ASSERT_EQ(os_run_capture({"zip", "-q", "-j", dir.file("game.zip"), dir.file("game.sfc")}, &out), 0);
    // Without -k gzip would delete game.sfc, which the 7z command still has to read.
    ASSERT_EQ(os_run_capture({"gzip", "-k", "-n", dir.file("game.sfc")}, &out), 0);
    ASSERT_EQ(os_run_capture({"7z", "a", "-bd", dir.file("game.7z"), dir.file("game.sfc")}, &out), 0);
    const struct {
        const char* file;
        const char* kind;
    } cases[] = {{"game.zip", "ZIP"}, {"game.sfc.gz", "gzip"}, {"game.7z", "7-Zip"}};
    for (const auto& c : cases) {
        auto ctx = make_context();
        launcher_set_game_file(ctx.get(), dir.file(c.file).c_str());
        EXPECT_EQ(ctx->game_verdict, kVerdictArchive) << c.file;
        EXPECT_EQ(std::string(ctx->game_verdict_note),
                  std::string("This is a ") + c.kind +
                      " archive, not a ROM. Extract it first, then select the ROM file that was inside.");
    }
    // A RAR signature, the system noun, and a known dump wins over a signature.
    Bytes rar = plain_bytes(64, 2);
    // The six signature bytes replace the start of the buffer. No file name is passed to
    // launcher_identify_file, so the kind of archive must come from the bytes alone.
    std::memcpy(rar.data(), "Rar!\x1A\x07", 6);
    auto ctx = make_context();
    ctx->media_noun = "disc image";
    launcher_identify_file(ctx.get(), rar.data(), rar.size());
    EXPECT_STREQ(ctx->game_verdict_note,
                 "This is a RAR archive, not a disc image. Extract it first, then select the disc image file that "
                 "was inside.");
    const Digests d = digests_of(rar);
    // The row is taken from the very bytes just judged to be an archive, so the second call shows
    // that a matching row is preferred to the signature.
    const KnownDumpRow row = {"Odd dump", nullptr, nullptr, d.crc32.c_str(), 1, nullptr};
    ctx->known_dumps = &row;
    ctx->known_dump_count = 1;
    launcher_identify_file(ctx.get(), rar.data(), rar.size());
    EXPECT_EQ(ctx->game_verdict, kVerdictVerified);
    EXPECT_STREQ(ctx->game_identified_as, "Odd dump");
}

// The file matches row 0, which is not a title row, so the verdict is a wrong dump. The note then
// runs in a fixed order: what the file is, which title rows would do, joined by "or", the matched
// row's own remark, and the host's hint. Title rows with an empty or null label are both called
// "the supported ROM".
TEST(DumpIdentify, NotesNameTheDumpTheBuildNeeds) {
    const Bytes file = plain_bytes(2048, 11);
    const Digests d = digests_of(file);
    const Digests other = digests_of(plain_bytes(64, 12));
    const KnownDumpRow rows[] = {
        {"Game (Japan)", nullptr, nullptr, d.crc32.c_str(), 0, "Its text is Japanese."},
        {"Game (USA)", other.sha256.c_str(), nullptr, nullptr, 1, nullptr},
        {"", nullptr, "abc1", nullptr, 1, nullptr},
        {nullptr, nullptr, nullptr, "0badf00d", 1, nullptr},
    };
    // The rows and strings assigned to the context are local to the test and have to stay alive
    // through every identify call below.
    auto ctx = make_context();
    ctx->display_name = "Game";
    ctx->known_dumps = rows;
    ctx->known_dump_count = 4;
    ctx->dump_hint = "See the manual.";
    launcher_identify_file(ctx.get(), file.data(), file.size());
    EXPECT_EQ(ctx->game_verdict, kVerdictWrongDump);
    EXPECT_EQ(std::string(ctx->game_verdict_note),
              "This is Game (Japan). Game needs Game (USA) (SHA-256 " + other.sha256 +
                  ") or the supported ROM (SHA-1 abc1) or the supported ROM (CRC32 0badf00d). Its text is "
                  "Japanese. See the manual.");

    // Unrecognised, with and without the host's description of the file.
    ctx->known_dump_count = 2;
    ctx->dump_hint = nullptr;
    ctx->display_name = nullptr;
    // The extra 512 bytes make the size 2 x 1024 + 512, so a copier header is skipped and 2048
    // bytes are judged.
    const Bytes other_file = plain_bytes(2048 + 512, 13);
    launcher_identify_file(ctx.get(), other_file.data(), other_file.size());
    EXPECT_EQ(ctx->game_verdict, kVerdictUnrecognised);
    EXPECT_EQ(std::string(ctx->game_verdict_note),
              "This file matches no known dump: it may be another revision or region, a hack, a translation or a "
              "bad dump. This game needs Game (USA) (SHA-256 " + other.sha256 + ").");
    struct Seen {
        size_t size;
        uint8_t first;
    } seen = {0, 0};
    // A lambda without captures can become a plain function pointer, so what it saw travels
    // through the user pointer. Its text replaces the general list of possible reasons in the
    // note.
    ctx->describe_unknown = [](void* user, const uint8_t* bytes, size_t size, char* out, size_t capacity) {
        *static_cast<Seen*>(user) = {size, bytes[0]};
        std::snprintf(out, capacity, "Its header reads \"OTHER\".");
        return 1;
    };
    ctx->describe_unknown_user = &seen;
    launcher_identify_file(ctx.get(), other_file.data(), other_file.size());
    EXPECT_EQ(seen.size, 2048u);  // the bytes after the copier header
    EXPECT_EQ(seen.first, other_file[512]);
    EXPECT_EQ(std::string(ctx->game_verdict_note),
              "This file matches no known dump. Its header reads \"OTHER\". This game needs Game (USA) (SHA-256 " +
                  other.sha256 + ").");

    // A hint longer than the note stops at its end, terminated.
    const std::string long_hint(3000, 'h');
    ctx->dump_hint = long_hint.c_str();
    launcher_identify_file(ctx.get(), other_file.data(), other_file.size());
    EXPECT_EQ(std::strlen(ctx->game_verdict_note), sizeof ctx->game_verdict_note - 1);
}

// The required text comes from title rows first, then from the build's own digests: SHA-256, else
// SHA-1, else CRC-32. The test adds them from last to first choice and leaves the earlier ones
// set, so each new text shows which one is preferred.
TEST(DumpIdentify, RequiredTextFallsBackToTheBuildsOwnDigests) {
    uint8_t sha[32];
    // The bytes run 0, 8, 16 up to 31 x 8 = 248, which is 00, 08, 10 to f8 in the expected text.
    for (int i = 0; i < 32; i++) sha[i] = (uint8_t)(i * 8);
    const uint8_t(*shas)[32] = &sha;
    const char* sha1s[] = {"00112233445566778899aabbccddeeff00112233"};
    // This row has digests but is no title row, so it must not appear as something the build
    // needs; with no expected digest either, the text is empty.
    const KnownDumpRow not_title = {"Other", "ff", nullptr, nullptr, 0, nullptr};
    auto ctx = make_context();
    ctx->known_dumps = &not_title;
    ctx->known_dump_count = 1;
    char out[640];
    launcher_required_dump_text(ctx.get(), out, sizeof out);
    EXPECT_STREQ(out, "");
    ctx->expected_crc32_set = 1;
    ctx->expected_crc32 = 0x1234ABCD;
    launcher_required_dump_text(ctx.get(), out, sizeof out);
    EXPECT_STREQ(out, "the ROM it was built from (CRC32 1234ABCD)");
    ctx->expected_sha1 = sha1s;
    ctx->expected_sha1_count = 1;
    launcher_required_dump_text(ctx.get(), out, sizeof out);
    EXPECT_STREQ(out, "the ROM it was built from (SHA-1 00112233445566778899aabbccddeeff00112233)");
    ctx->expected_sha256 = shas;
    ctx->expected_sha256_count = 1;
    launcher_required_dump_text(ctx.get(), out, sizeof out);
    EXPECT_STREQ(out,
                 "the ROM it was built from (SHA-256 "
                 "0008101820283038404850586068707880889098a0a8b0b8c0c8d0d8e0e8f0f8)");
    // Twelve bytes hold eleven characters and the terminator, so the text is cut after "the ROM it
    // ".
    char small[12];
    launcher_required_dump_text(ctx.get(), small, sizeof small);
    EXPECT_STREQ(small, "the ROM it ");
}
