// SHA-1 and SHA-256 blocks with the x86 SHA extensions, for the one-shot
// digests in sha.cpp; the digests use them when the processor has them.
#pragma once
#include <cstdint>

// SHA-256's round constants, kept once in sha.cpp; 16-byte aligned for the
// blocks below, which load four at a time.
extern const uint32_t kSha256K[64];

// True when this processor runs the blocks below (SHA, SSSE3 and SSE4.1).
bool sha_x86_available();
// count whole 64-byte blocks from p into the state, as sha1_block and
// sha256_block do one at a time.
void sha1_blocks_x86(uint32_t state[5], const uint8_t* p, uint64_t count);
void sha256_blocks_x86(uint32_t state[8], const uint8_t* p, uint64_t count);
