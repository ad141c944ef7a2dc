// The S-DD1 record's life and its S-CPU registers: $4800-$4807, the shadow
// of the DMA channel registers and the 118-byte save-state block.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/common/little_endian.h"
#include "runtime/common/state_stream.h"
#include "runtime/coproc/sdd1.h"
#include "runtime/coproc/sdd1_record.h"

namespace {

// The pointer is nulled after the free, so a second call on the same buffer does nothing.
void release(uint8_t** buffer, uint32_t* length, uint32_t* position) {
    free(*buffer);
    *buffer = nullptr;
    *length = *position = 0;
}

// Each buffer must be released before its record is overwritten: the assignment of an empty record
// would otherwise lose the only pointer to it.
void clear_channels_and_streams(Sdd1* s) {
    for (int i = 0; i < 8; i++) {
        Sdd1Channel& c = s->channels[i];
        release(&c.buffer, &c.length, &c.position);
        c = Sdd1Channel{};
        Sdd1Stream& r = s->streams[i];
        release(&r.buffer, &r.length, &r.position);
        r = Sdd1Stream{};
    }
}

// The block is 2 enable bytes, 4 bank bytes and 14 bytes for each of 8 channels: 2 + 4 + 112 =
// 118, which must stay equal to kSdd1StateBytes. Channel 7 starts at 6 + 98 = 104 and ends at byte
// 117. The streams and the read positions are left out.
void write_block(const Sdd1* s, uint8_t* b) {
    b[0] = s->r4800, b[1] = s->r4801;
    memcpy(b + 2, s->banks, 4);
    for (int i = 0; i < 8; i++) {
        const Sdd1Channel& c = s->channels[i];
        uint8_t* p = b + 6 + 14 * i;
        p[0] = c.armed;
        put_u32(p + 1, c.source);
        put_u32(p + 5, c.current);
        put_u32(p + 9, c.remaining);
        p[13] = c.decompressed;
    }
}

// A loaded block is outside input: addresses keep 24 bits, counts at most
// one channel's 65,536 bytes, flags 0 or 1. Buffers are not saved, so a
// decompressed channel feeds zeros until its count runs out.
void read_block(Sdd1* s, const uint8_t* b) {
    clear_channels_and_streams(s);
    s->r4800 = b[0], s->r4801 = b[1];
    // The same mask as in a write to $4804-$4807, so a loaded bank holds no bits that a register
    // write could not have set.
    for (int i = 0; i < 4; i++) s->banks[i] = b[2 + i] & 0x8F;
    for (int i = 0; i < 8; i++) {
        Sdd1Channel& c = s->channels[i];
        const uint8_t* p = b + 6 + 14 * i;
        c.armed = p[0] != 0;
        c.source = get_u32(p + 1) & 0xFFFFFF;
        c.current = get_u32(p + 5) & 0xFFFFFF;
        uint32_t remaining = get_u32(p + 9);
        c.remaining = remaining > 65536 ? 65536 : remaining;
        c.decompressed = p[13] != 0;
    }
}

}  // namespace

// The zeroed record gives null buffers, which release and free accept. The ROM is borrowed:
// sdd1_destroy does not free it. Without a ROM the size is 0, so every offset fails the bounds
// check. The banks are all 0 until sdd1_reset gives them their start values.
Sdd1* sdd1_create(uint8_t* rom, uint32_t rom_size, uint8_t*, uint32_t) {
    Sdd1* s = static_cast<Sdd1*>(calloc(1, sizeof(Sdd1)));
    if (!s) return nullptr;
    s->rom = rom;
    s->rom_size = rom ? rom_size : 0;
    return s;
}

void sdd1_destroy(Sdd1* s) {
    if (!s) return;
    clear_channels_and_streams(s);
    free(s);
}

void sdd1_reset(Sdd1* s) {
    if (!s) return;
    s->r4800 = s->r4801 = 0;
    // Block i shows ROM megabyte i, so $C0-$FF maps the first 4 MB in order: $D12345 picks
    // banks[1] = 1 and reads offset $112345.
    for (int i = 0; i < 4; i++) s->banks[i] = (uint8_t)i;
    clear_channels_and_streams(s);
}

void sdd1_serialize(Sdd1* s, StateStream* stream) {
    if (!s || !stream) return;
    uint8_t b[kSdd1StateBytes];
    if (stream->writing) {
        write_block(s, b);
        stream->transfer(stream, b, sizeof b);
        return;
    }
    stream->transfer(stream, b, sizeof b);
    // The record changes only after the whole block has arrived; a failed transfer leaves it as it
    // was.
    if (!stream->error) read_block(s, b);
}

uint8_t sdd1_read_register(const Sdd1* s, int index) {
    if (!s || (index & 8)) return 0;
    switch (index & 7) {
    case 0: return s->r4800;
    case 1: return s->r4801;
    case 2:
    case 3: return 0;
    default: return s->banks[(index & 7) - 4];
    }
}

void sdd1_write_register(Sdd1* s, int index, uint8_t value) {
    if (!s || (index & 8)) return;
    index &= 7;
    if (index <= 1 && sdd1_trace_line(kSdd1TraceWrite))
        fprintf(stderr, "[SDD1_WRITE] $480%d=$%02X (raw=$%04X)\n", index, value, 0x4800 + index);
    switch (index) {
    case 0:
        s->r4800 = value;
        break;
    case 1:
        s->r4801 = value;
        for (int i = 0; i < 8; i++) {
            Sdd1Stream& r = s->streams[i];
            // The flags are settled only here, on a write to $4801, from both registers: with
            // $4800 = $03 a write of $02 flags channel 1 alone. A channel still enabled keeps its
            // buffer and position; one that drops out loses them.
            if ((s->r4800 & s->r4801) & (1 << i)) {
                r.flagged = true;
            } else if (r.flagged) {
                release(&r.buffer, &r.length, &r.position);
                r.flagged = false;
            }
        }
        break;
    case 2:
    case 3:
        break;
    default:
        // Bits 0-3 choose the 1 MB block and bit 7 is the select that sdd1_lorom_offset tests.
        s->banks[index - 4] = value & 0x8F;
        break;
    }
}

// Each write replaces one byte of the address or count and keeps the others: $4324 is channel 2,
// register 4, the bank byte.
void sdd1_shadow_dma_write(Sdd1* s, uint16_t address, uint8_t value) {
    if (!s || address < 0x4300 || address >= 0x4380) return;
    int channel = (address >> 4) & 7, reg = address & 0xF;
    Sdd1Stream& r = s->streams[channel];
    switch (reg) {
    case 2: r.address = (r.address & 0xFFFF00) | value; break;
    case 3: r.address = (r.address & 0xFF00FF) | (uint32_t)value << 8; break;
    case 4: r.address = (r.address & 0x00FFFF) | (uint32_t)value << 16; break;
    case 5: r.count = (uint16_t)((r.count & 0xFF00) | value); break;
    case 6: r.count = (uint16_t)((r.count & 0x00FF) | value << 8); break;
    default: return;
    }
    if (sdd1_trace_line(kSdd1TraceChannelWrite))
        fprintf(stderr, "[SDD1_CH_WRITE] ch%d $%04X=$%02X\n", channel, address, value);
}
