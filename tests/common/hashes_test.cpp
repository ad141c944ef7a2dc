/*
 * Checks the SHA-1, SHA-256, CRC-32 and FNV-1a routines against fixed expected values, against
 * second routes to the same result, and against sha1sum, sha256sum and gzip. The SHA tests that
 * compare whole digests go through two helpers returning lower-case hex, so a mismatch prints as
 * readable text. Bulk input is pseudo-random with fixed seeds, so a failing case comes back on the
 * next run.
 */
#include "runtime/common/hashes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/common/fnv1a.h"
#include "runtime/common/os.h"
#include "runtime/common/sha_x86.h"
#include "tests/support/temp_dir.h"

namespace {

std::string sha1_hex(const void* p, uint64_t n) {
    uint8_t d[20];
    // Two digits a byte plus a terminating zero: the return below reads the buffer as a C string,
    // so hex_lower has to end it.
    char hex[41];
    sha1_digest(p, n, d);
    hex_lower(d, 20, hex);
    return hex;
}

std::string sha256_hex(const void* p, uint64_t n) {
    uint8_t d[32];
    char hex[65];
    sha256_digest(p, n, d);
    hex_lower(d, 32, hex);
    return hex;
}

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    // The standard fixes this generator's sequence for a given seed, so the bytes are the same
    // with any library.
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = (uint8_t)rng();
    return v;
}

struct Vector {
    std::string message;
    const char* sha1;
    const char* sha256;
};

TEST(Hashes, PublishedVectors) {
    const Vector vectors[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors) {
        // Traces the length, not the text, as one message is a million characters long.
        SCOPED_TRACE(v.message.size());
        EXPECT_EQ(sha1_hex(v.message.data(), v.message.size()), v.sha1);
        EXPECT_EQ(sha256_hex(v.message.data(), v.message.size()), v.sha256);
    }
}

// The digests take the processor's SHA blocks when it has them; those must
// leave the state the portable blocks leave, for any data and any chain of
// blocks (the published vectors above check the digests either way).
TEST(Hashes, ProcessorBlocksMatchThePortableOnes) {
    if (!sha_x86_available()) GTEST_SKIP() << "no SHA extensions on this processor";
    const std::vector<uint8_t> data = random_bytes(64 * 40, 11);
    for (uint64_t count : {1u, 2u, 3u, 17u, 40u}) {
        SCOPED_TRACE(count);
        // Any start state serves, as long as both sides get the same one. The copies must be taken
        // before the x86 calls, which update their state in place.
        uint32_t fast1[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0}, slow1[5];
        uint32_t fast256[8] = {1, 2, 3, 4, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}, slow256[8];
        memcpy(slow1, fast1, sizeof fast1);
        memcpy(slow256, fast256, sizeof fast256);
        sha1_blocks_x86(fast1, data.data(), count);
        sha256_blocks_x86(fast256, data.data(), count);
        // The portable functions take one block a call, so the loop carries the state along: a
        // count of 3 reads at bytes 0, 64 and 128.
        for (uint64_t i = 0; i < count; i++) {
            sha1_block(slow1, data.data() + 64 * i);
            sha256_block(slow256, data.data() + 64 * i);
        }
        EXPECT_EQ(memcmp(fast1, slow1, sizeof slow1), 0);
        EXPECT_EQ(memcmp(fast256, slow256, sizeof slow256), 0);
    }
}

TEST(Hashes, Crc32KnownValues) {
    EXPECT_EQ(crc32_compute("", 0), 0u);
    EXPECT_EQ(crc32_compute("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_compute("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    // A zero register stays zero over zero bytes, which shows that crc32_update does no inverting
    // of its own.
    std::vector<uint8_t> zeros(1000, 0);
    EXPECT_EQ(crc32_update(0, zeros.data(), zeros.size()), 0u);
}

TEST(Hashes, Crc32ChainsAcrossAnySplit) {
    std::vector<uint8_t> data = random_bytes(300, 7);
    uint32_t whole = crc32_compute(data.data(), data.size());
    // Cuts fall at 0, 13, 26 and so on to 299, so the first piece is empty once and the second is
    // a single byte once.
    for (size_t cut = 0; cut <= data.size(); cut += 13) {
        // The raw register passes from piece to piece. It starts as all ones and is inverted only
        // after the last piece; inverting between pieces would break the chain.
        uint32_t reg = crc32_update(0xFFFFFFFFu, data.data(), cut);
        reg = crc32_update(reg, data.data() + cut, data.size() - cut);
        EXPECT_EQ(~reg, whole) << "cut at " << cut;
    }
}

TEST(Hashes, UnalignedInputGivesSameResults) {
    std::vector<uint8_t> data = random_bytes(1000, 11);
    // The 8 spare bytes leave room for the largest shift: 7 + 1000 is within 1008.
    std::vector<uint8_t> shifted(data.size() + 8);
    for (size_t offset = 1; offset < 8; ++offset) {
        memcpy(shifted.data() + offset, data.data(), data.size());
        const uint8_t* p = shifted.data() + offset;
        EXPECT_EQ(crc32_compute(p, data.size()), crc32_compute(data.data(), data.size()));
        EXPECT_EQ(sha1_hex(p, data.size()), sha1_hex(data.data(), data.size()));
        EXPECT_EQ(sha256_hex(p, data.size()), sha256_hex(data.data(), data.size()));
    }
}

// The system's own tools over files of lengths around the block edges, and
// gzip's trailer (CRC-32 and size, little-endian) for the CRC.
TEST(Hashes, AgreeWithSystemTools) {
    TempDir dir;
    // SHA padding needs at least 9 bytes, a marker and an 8-byte length. So 55 still fits one
    // block (55 + 9 = 64) and 56 needs a second; 119 and 120 are the same edge one block on.
    const size_t lengths[] = {0, 1, 7, 8, 9, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 4096, 100003};
    for (size_t n : lengths) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> data = random_bytes(n, (uint32_t)n + 1);
        std::string path = dir.file("sample.bin");
        std::string error;
        ASSERT_TRUE(os_write_file_atomic(path.c_str(), data.data(), data.size(), &error)) << error;

        std::string out;
        ASSERT_EQ(os_run_capture({"sha1sum", path}, &out), 0);
        // The tools print the file name after the digest, so only the digest's own digits are
        // compared.
        EXPECT_EQ(out.substr(0, 40), sha1_hex(data.data(), n));
        ASSERT_EQ(os_run_capture({"sha256sum", path}, &out), 0);
        EXPECT_EQ(out.substr(0, 64), sha256_hex(data.data(), n));

        // With -c the result goes to standard output and the sample file stays in place.
        ASSERT_EQ(os_run_capture({"gzip", "-c", "-n", path}, &out), 0);
        ASSERT_GE(out.size(), 8u);
        const uint8_t* trailer = (const uint8_t*)out.data() + out.size() - 8;
        // The top byte is widened to unsigned first, since 0x80 or more shifted by 24 does not fit
        // an int. Bytes 26 39 f4 cb give 0xcbf43926.
        uint32_t crc = trailer[0] | trailer[1] << 8 | trailer[2] << 16 | (uint32_t)trailer[3] << 24;
        EXPECT_EQ(crc32_compute(data.data(), n), crc);
    }
}

TEST(Hashes, HexLower) {
    // The first two bytes show that leading zeros are kept: 0x0f must give "0f", not "f".
    const uint8_t d[] = {0x00, 0x0f, 0xa5, 0xff};
    char out[9];
    hex_lower(d, 4, out);
    EXPECT_STREQ(out, "000fa5ff");
}

TEST(Hashes, Fnv1a32Vectors) {
    const struct {
        const char* text;
        uint32_t hash;
    } cases[] = {{"", 0x811c9dc5u}, {"a", 0xe40c292cu}, {"foobar", 0xbf9cf968u}};
    for (const auto& c : cases) {
        EXPECT_EQ(fnv1a32(c.text, strlen(c.text)), c.hash) << c.text;
        // Stepping byte by byte from the offset basis must equal the one-call hash. The empty text
        // takes no step, so its hash is the basis itself.
        uint32_t stepped = kFnv1aOffsetBasis;
        for (const char* p = c.text; *p; p++) stepped = fnv1a32_step(stepped, (uint8_t)*p);
        EXPECT_EQ(stepped, c.hash) << c.text;
    }
}

}  // namespace
