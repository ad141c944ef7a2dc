// The S-DD1 record: its registers, the channels armed for decompression
// and the read streams that follow the S-CPU's DMA register writes.
#pragma once
#include <cstdint>

constexpr uint32_t kSdd1StateBytes = 118;

struct Sdd1Channel {
    bool armed;
    uint32_t source;   // as armed, 24-bit
    uint32_t current;  // where decompression ended
    uint32_t remaining;
    bool decompressed;
    uint8_t* buffer;
    uint32_t length;
    uint32_t position;
};

// A channel's A-bus address and byte count as last written to $43x2-$43x6.
struct Sdd1Stream {
    uint32_t address;
    uint16_t count;
    bool flagged;
    uint8_t* buffer;
    uint32_t length;
    uint32_t position;
};

struct Sdd1 {
    uint8_t* rom;
    uint32_t rom_size;
    uint8_t r4800, r4801;
    uint8_t banks[4];  // $4804-$4807, value & $8F
    Sdd1Channel channels[8];
    Sdd1Stream streams[8];
};

// ROM byte through the bank mapper, 0 beyond the ROM.
uint8_t sdd1_mmc_read(Sdd1* sdd1, uint32_t address);
// Decompresses count bytes (0 means 65,536) from the address into a fresh
// zeroed buffer; false when it cannot be had. *end is the byte address
// where the compressed data ended.
bool sdd1_decompress(Sdd1* sdd1, uint32_t address, uint32_t count, uint8_t** buffer, uint32_t* length,
                     uint32_t* end);

// The trace kinds of TESSERA_SDD1_DEBUG, each with its own line budget.
enum Sdd1TraceKind {
    kSdd1TraceCpuRead,
    kSdd1TraceCpuDecomp,
    kSdd1TraceChannelWrite,
    kSdd1TraceDecomp,
    kSdd1TraceMmcRead,
    kSdd1TraceWrite,
    kSdd1TraceKindCount
};
// True while the switch is on and the kind has lines left (one is used).
bool sdd1_trace_line(Sdd1TraceKind kind);
// "first16: " and up to 16 bytes of a buffer, then the line's end.
void sdd1_trace_first16(const uint8_t* buffer, uint32_t length);
