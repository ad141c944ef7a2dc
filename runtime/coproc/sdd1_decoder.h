// The S-DD1 decompressor: a bit-plane-aware context model over adaptive
// bit runs, each run coded as a Golomb codeword. One decoder serves one
// decompression run; it reads compressed bytes through a callback.
#pragma once
#include <cstdint>

typedef uint8_t (*Sdd1ByteSource)(void* context, uint32_t address);

struct Sdd1BitGenerator {
    uint8_t mps_count;
    uint8_t lps;
};

struct Sdd1Context {
    uint8_t state;  // 0-32, a row of the probability table
    uint8_t mps;
};

struct Sdd1Decoder {
    Sdd1ByteSource source;
    void* source_context;
    uint32_t address;  // current compressed byte, 24-bit
    uint8_t bit_position;
    Sdd1BitGenerator generators[8];
    Sdd1Context contexts[32];
    uint8_t bitplane_type;  // header & $C0
    uint8_t context_bits;   // header & $30
    uint8_t bitplane;
    uint16_t previous[8];
    uint16_t bit_number;
    uint16_t output_length;  // 0 means 65,536
};

// Run lengths of the LPS codewords, indexed by the codeword's leading 1
// and its n code bits.
struct Sdd1RunCountTable {
    uint8_t entry[256];
    constexpr Sdd1RunCountTable();
};
extern const Sdd1RunCountTable kSdd1RunCount;
struct Sdd1Evolution {
    uint8_t code, next_mps, next_lps;
};
extern const Sdd1Evolution kSdd1Evolution[33];

// The caller has set the source, the start address and the output length.
void sdd1_decomp_init(Sdd1Decoder* d);
// Output-length bytes into the buffer.
void sdd1_output_byte(Sdd1Decoder* d, uint8_t* buffer);
int sdd1_decode_bit(Sdd1Decoder* d);
int sdd1_bits_generator(Sdd1Decoder* d, int code_number, bool* end_of_run);
uint8_t sdd1_golomb_code_reader(Sdd1Decoder* d, int code_number);
