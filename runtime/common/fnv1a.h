// FNV-1a, 32-bit: the fingerprint of code bytes (RAM guards, coverage).
#pragma once
#include <cstdint>

constexpr uint32_t kFnv1aOffsetBasis = 0x811C9DC5u;
constexpr uint32_t kFnv1aPrime = 16777619u;

inline uint32_t fnv1a32_step(uint32_t hash, uint8_t byte) { return (hash ^ byte) * kFnv1aPrime; }
uint32_t fnv1a32(const void* bytes, uint64_t length);
