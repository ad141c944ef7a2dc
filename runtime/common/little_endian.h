// Little-endian numbers in byte buffers, as the file formats store them.
#pragma once
#include <cstdint>

// Stores the low 16 bits and drops the rest: 0x12345 becomes the bytes 45 23.
inline void put_u16(uint8_t* b, uint32_t v) {
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
}
inline void put_u32(uint8_t* b, uint32_t v) {
    for (int i = 0; i < 4; i++) b[i] = (uint8_t)(v >> (8 * i));
}
inline void put_u64(uint8_t* b, uint64_t v) {
    for (int i = 0; i < 8; i++) b[i] = (uint8_t)(v >> (8 * i));
}
inline uint16_t get_u16(const uint8_t* b) { return (uint16_t)(b[0] | b[1] << 8); }
inline uint32_t get_u32(const uint8_t* b) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would
    // reach the sign bit.
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}
inline uint64_t get_u64(const uint8_t* b) {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v |= (uint64_t)b[i] << (8 * i);
    return v;
}
