// SHA-1 and SHA-256, one-shot over a buffer in memory; the blocks run on
// the processor's SHA extensions when it has them (ROM images of megabytes
// are hashed at every start).
#include <cstring>

#include "runtime/common/hashes.h"
#include "runtime/common/sha_x86.h"

namespace {

// SHA takes its message as big-endian words, so the bytes are assembled one by one, which works at
// any alignment and host byte order. The casts come before the shifts so that a first byte of 0x80
// or more does not overflow int.
uint32_t load_be32(const uint8_t* p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

void store_be32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// n must be 1 to 31 in both rotations: with 0 the opposite shift would be by 32, which is
// undefined for a 32-bit value.
uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// One signature for both hashes and both implementations, so sha_run needs no knowledge of the
// state's size (5 words or 8).
typedef void (*BlocksFn)(uint32_t* state, const uint8_t* p, uint64_t count);

// Full blocks straight from the caller's buffer, then the padded tail.
void sha_run(uint32_t* state, BlocksFn blocks_fn, const void* bytes, uint64_t length) {
    const uint8_t* p = (const uint8_t*)bytes;
    uint64_t full = length / 64;
    if (full) blocks_fn(state, p, full);
    uint64_t rest = length % 64;
    uint8_t tail[128] = {};
    // With no leftover bytes the copy is skipped, so an empty message may come with a null
    // pointer.
    if (rest) memcpy(tail, p + full * 64, (size_t)rest);
    tail[rest] = 0x80;
    // The 0x80 marker and the 8 length bytes need 9 bytes after the message. With rest 55 they end
    // exactly at byte 64; with rest 56 they no longer fit and a second block is added.
    size_t tail_len = rest >= 56 ? 128 : 64;
    uint64_t bits = length * 8;
    // The bit count goes big-endian into the last 8 bytes: a 3-byte message has 24 bits, so 0x18
    // lands in tail[63] and the seven bytes before it stay zero.
    for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = (uint8_t)(bits >> (8 * i));
    blocks_fn(state, tail, tail_len / 64);
}

void sha1_blocks(uint32_t* state, const uint8_t* p, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) sha1_block(state, p + i * 64);
}

void sha256_blocks(uint32_t* state, const uint8_t* p, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) sha256_block(state, p + i * 64);
}

}  // namespace

alignas(16) const uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

void sha1_block(uint32_t state[5], const uint8_t block[64]) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
    // The 16 message words are stretched to 80, each from four earlier ones, so the loop must run
    // upwards.
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            // Each bit of b chooses the bit of c (1) or of d (0).
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            // Majority: a result bit is set when at least two of b, c and d have it set.
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        // The new a needs the old a and e, so it is computed before the variables shift along; the
        // assignments after it run from e back to a so that each takes its neighbour's old value.
        uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    // The block's result is added to the state it started from, which chains the blocks together;
    // state must therefore carry over from one call to the next.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void sha1_digest(const void* bytes, uint64_t length, uint8_t out[20]) {
    uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    // Both implementations take and leave the state as plain words a to e, so the choice does not
    // affect the rest of the digest.
    sha_run(state, sha_x86_available() ? sha1_blocks_x86 : sha1_blocks, bytes, length);
    for (int i = 0; i < 5; ++i) store_be32(out + 4 * i, state[i]);
}

void sha256_block(uint32_t state[8], const uint8_t block[64]) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        // Sums wrap modulo 2^32, as the algorithm requires; the unsigned type guarantees it.
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        uint32_t ch = (e & f) ^ (~e & g);
        uint32_t t1 = h + s1 + ch + kSha256K[i] + w[i];
        uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = s0 + maj;
        h = g;
        g = f;
        f = e;
        // This must precede d = c, since it needs the old d.
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void sha256_digest(const void* bytes, uint64_t length, uint8_t out[32]) {
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    sha_run(state, sha_x86_available() ? sha256_blocks_x86 : sha256_blocks, bytes, length);
    for (int i = 0; i < 8; ++i) store_be32(out + 4 * i, state[i]);
}

// out must hold 2 * length + 1 characters: a 20-byte SHA-1 digest takes 41. A byte 0xA5 becomes
// "a5", high half first.
void hex_lower(const uint8_t* digest, int length, char* out) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < length; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 15];
    }
    out[2 * length] = '\0';
}
