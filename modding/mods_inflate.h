// The DEFLATE decoder (RFC 1951) for package archives: bit-serial, with
// canonical Huffman tables built per block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One canonical code: how many codes have each length 1-15, and the
// symbols ordered by length and then by value.
struct ModInflateTable {
    uint16_t count[16] = {};
    uint16_t symbol[288] = {};
};

// Builds the table for up to 288 code lengths. Fails on a length above 15,
// on lengths that are all zero and on an over-subscribed set; an incomplete
// set is accepted.
bool mods_inflate_build_table(const uint8_t* lengths, size_t n, ModInflateTable* table);

// Decodes one stream into exactly `expected` bytes; the output never grows
// past that size. Bytes after the final block are ignored.
bool mods_inflate(const uint8_t* data, size_t length, size_t expected, std::vector<uint8_t>* out);
