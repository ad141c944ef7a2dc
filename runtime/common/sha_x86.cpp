/*
 * Runs SHA-1 and SHA-256 blocks on the x86 SHA instructions, four rounds at a time, after a CPUID
 * check that callers must make first. Each block function rearranges the state words into the lane
 * order the instructions expect, keeps them in registers across the blocks, and puts them back in
 * plain order at the end. The message schedule lives in a ring of four vectors, where a new group
 * of four words overwrites the oldest. On other processors the check answers false and the block
 * functions are empty.
 */
#include "runtime/common/sha_x86.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

// Lets the compiler emit these instructions in the marked functions alone, so the rest of the
// program can still run on processors without them.
#define SHA_X86_TARGET __attribute__((target("sha,ssse3,sse4.1")))

bool sha_x86_available() {
    // A static local is initialised once, so CPUID is queried on the first call and the answer
    // reused.
    static const bool available = [] {
        unsigned a, b, c, d;
        if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
        // Saved now because the next query overwrites c.
        const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        return ssse3 && sse41 && (b & (1u << 29));
    }();
    return available;
}

namespace {

// The round function of four SHA-1 rounds is an immediate operand.
SHA_X86_TARGET __m128i sha1_four_rounds(__m128i abcd, __m128i e, int group) {
    // Twenty groups of four rounds, five groups to each round function: group 7 covers rounds 28
    // to 31 and gives 7 / 5 = 1.
    switch (group / 5) {
    case 0: return _mm_sha1rnds4_epu32(abcd, e, 0);
    case 1: return _mm_sha1rnds4_epu32(abcd, e, 1);
    case 2: return _mm_sha1rnds4_epu32(abcd, e, 2);
    default: return _mm_sha1rnds4_epu32(abcd, e, 3);
    }
}

}  // namespace

SHA_X86_TARGET void sha1_blocks_x86(uint32_t state[5], const uint8_t* p, uint64_t count) {
    // Whole 16 bytes reversed: lane 3 holds the first big-endian word.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
    // 0x1B reverses the lanes, putting a in lane 3, where the instructions expect it.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32((int)state[4], 0, 0, 0);
    for (uint64_t n = 0; n < count; n++, p += 64) {
        const __m128i abcd_start = abcd, e_start = e0;
        __m128i w[4];
        for (int i = 0; i < 4; i++)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), reverse);
        // The first group adds e as it stands; later groups derive it from an earlier a, which is
        // why group 0 is outside the loop.
        __m128i e = _mm_add_epi32(e0, w[0]);
        __m128i before = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        for (int g = 1; g < 20; g++) {
            // Words 4g..4g+3 from the four groups before them.
            if (g >= 4)
                w[g & 3] = _mm_sha1msg2_epu32(
                    _mm_xor_si128(_mm_sha1msg1_epu32(w[g & 3], w[(g + 1) & 3]), w[(g + 2) & 3]), w[(g + 3) & 3]);
            // After four rounds, e is the a from before them rotated left by 30. The instruction
            // takes that a from the top lane of before and adds the rotated value to the next
            // words.
            e = _mm_sha1nexte_epu32(before, w[g & 3]);
            before = abcd;
            abcd = sha1_four_rounds(abcd, e, g);
        }
        // Derives the final e in the same way and adds the block's starting e in one step.
        e0 = _mm_sha1nexte_epu32(before, e_start);
        abcd = _mm_add_epi32(abcd, abcd_start);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = (uint32_t)_mm_extract_epi32(e0, 3);
}

SHA_X86_TARGET void sha256_blocks_x86(uint32_t state[8], const uint8_t* p, uint64_t count) {
    // Each 32-bit word byte-swapped in place.
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The rounds take the state as ABEF and CDGH.
    __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, dcba, 0xF0);
    for (uint64_t n = 0; n < count; n++, p += 64) {
        const __m128i abef_start = abef, cdgh_start = cdgh;
        __m128i w[4];
        for (int i = 0; i < 4; i++)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), swap);
        for (int g = 0; g < 16; g++) {
            __m128i wk = _mm_add_epi32(w[g & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256K + 4 * g)));
            // Two rounds turn the old ABEF into the new CDGH, so the result here is really the new
            // ABEF. The second call swaps the roles back, and after four rounds both names are
            // right again.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            // 0x0E moves the upper two word sums into the lower lanes, where the instruction reads
            // them.
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
            // Words 4(g+4)..4(g+4)+3 replace group g's.
            if (g < 12) {
                __m128i t = _mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]);
                // Adds the words seven places back: for g = 0, which makes words 16 to 19, the
                // shifted pair yields words 9 to 12. This must happen before the msg2 step.
                t = _mm_add_epi32(t, _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
                w[g & 3] = _mm_sha256msg2_epu32(t, w[(g + 3) & 3]);
            }
        }
        abef = _mm_add_epi32(abef, abef_start);
        cdgh = _mm_add_epi32(cdgh, cdgh_start);
    }
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    // Undoes the opening shuffles, so the state goes back to memory as a to d, then e to h.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool sha_x86_available() { return false; }
// These leave the state untouched; they exist so that sha.cpp links, and the false answer above
// keeps the digests from choosing them.
void sha1_blocks_x86(uint32_t*, const uint8_t*, uint64_t) {}
void sha256_blocks_x86(uint32_t*, const uint8_t*, uint64_t) {}

#endif
