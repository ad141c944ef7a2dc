// CRC-32 (reflected IEEE), SHA-1 and SHA-256 (FIPS 180-4), raw digests.
#pragma once
#include <cstdint>

uint32_t crc32_compute(const void* bytes, uint64_t length);
uint32_t crc32_update(uint32_t reg, const void* bytes, uint64_t length);
void sha1_digest(const void* bytes, uint64_t length, uint8_t out[20]);
void sha1_block(uint32_t state[5], const uint8_t block[64]);
void sha256_digest(const void* bytes, uint64_t length, uint8_t out[32]);
void sha256_block(uint32_t state[8], const uint8_t block[64]);

// Lower-case hexadecimal text of a digest; out holds 2 * length + 1 bytes.
void hex_lower(const uint8_t* digest, int length, char* out);
