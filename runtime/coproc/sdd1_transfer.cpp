// Decompressed data on its two roads to the S-CPU: DMA channels armed at
// $420B, and reads of a channel's source address. Each channel or stream
// decompresses whole on its first byte.
#include <cstdio>
#include <cstdlib>

#include "runtime/coproc/sdd1.h"
#include "runtime/coproc/sdd1_decoder.h"
#include "runtime/coproc/sdd1_record.h"

namespace {

// The decoder's byte source: each compressed byte goes through the bank mapper, so the banks in
// force during decompression decide what is read.
uint8_t mapped_byte(void* context, uint32_t address) {
    return sdd1_mmc_read(static_cast<Sdd1*>(context), address);
}

// Clearing the $4801 bit as well means the channel cannot be armed again until the program writes
// $4801 anew.
void disarm(Sdd1* s, int channel) {
    s->channels[channel].armed = false;
    s->r4801 &= (uint8_t)~(1 << channel);
}

}  // namespace

// On success the caller owns the buffer and must free it; on failure the three outputs are left
// untouched.
bool sdd1_decompress(Sdd1* s, uint32_t address, uint32_t count, uint8_t** buffer, uint32_t* length,
                     uint32_t* end) {
    uint32_t size = count == 0 || count > 65536 ? 65536 : count;
    uint8_t* out = static_cast<uint8_t*>(calloc(size, 1));
    if (!out) return false;
    Sdd1Decoder d = {};
    d.source = mapped_byte;
    d.source_context = s;
    d.address = address & 0xFFFFFF;
    // A size of 65,536 becomes 0 in 16 bits, which the decoder takes as 65,536.
    d.output_length = (uint16_t)size;
    // Source, address and length must be set before this call, and output follows it. The decoder
    // moves d.address along as it reads, which is why *end is taken last.
    sdd1_decomp_init(&d);
    sdd1_output_byte(&d, out);
    *buffer = out;
    *length = size;
    *end = d.address;
    return true;
}

void sdd1_arm_channel(Sdd1* s, int channel, uint32_t source, uint32_t count) {
    if (!s || channel < 0 || channel > 7 || !s->rom) return;
    // A channel needs its bit in both registers; otherwise the call leaves its state alone.
    if (!((s->r4800 & s->r4801) & (1 << channel))) return;
    Sdd1Channel& c = s->channels[channel];
    free(c.buffer);
    c.buffer = nullptr;
    c.length = c.position = 0;
    c.armed = true;
    c.source = c.current = source & 0xFFFFFF;
    c.remaining = count ? count : 65536;
    c.decompressed = false;
}

bool sdd1_channel_active(Sdd1* s, int channel) {
    if (!s || channel < 0 || channel > 7) return false;
    return s->channels[channel].armed && s->channels[channel].remaining != 0;
}

uint8_t sdd1_dma_read(Sdd1* s, int channel, uint8_t /*source_bank*/, uint8_t /*b_address*/) {
    if (!sdd1_channel_active(s, channel)) return 0;
    Sdd1Channel& c = s->channels[channel];
    if (!c.decompressed) {
        uint8_t* buffer = nullptr;
        uint32_t length = 0, end = 0;
        // No byte has been taken yet, so remaining is still the full count. A failure disarms the
        // channel, and later reads then answer 0 without trying again.
        if (!sdd1_decompress(s, c.current, c.remaining, &buffer, &length, &end)) {
            disarm(s, channel);
            return 0;
        }
        free(c.buffer);
        c.buffer = buffer;
        c.length = length;
        c.position = 0;
        c.current = end;
        c.decompressed = true;
        if (sdd1_trace_line(kSdd1TraceDecomp)) {
            fprintf(stderr, "[SDD1_DECOMP] ch%d src=%06X size=%u decomp=%u ", channel, c.source, c.remaining, length);
            sdd1_trace_first16(buffer, length);
        }
    }
    uint8_t value = c.position < c.length ? c.buffer[c.position++] : 0;
    // The active check above ensures remaining is at least 1 here, so it cannot wrap below 0. The
    // buffer stays until the channel is next armed or cleared.
    if (--c.remaining == 0) disarm(s, channel);
    return value;
}

// False means no stream supplied the byte and *out was not written.
bool sdd1_cpu_read(Sdd1* s, uint32_t address, uint8_t* out) {
    if (!s) return false;
    address &= 0xFFFFFF;
    uint8_t enabled = s->r4800 & s->r4801;
    if (sdd1_trace_line(kSdd1TraceCpuRead))
        fprintf(stderr, "[SDD1_CPU_READ] addr=%06X en=$%02X r4800=$%02X r4801=$%02X\n", address, enabled, s->r4800,
                s->r4801);
    for (int i = 0; i < 8; i++) {
        Sdd1Stream& r = s->streams[i];
        // Only a read of exactly the shadowed address matches, and that address does not advance:
        // repeated reads of it step through the buffer. If several channels match, the lowest one
        // with data answers.
        if (!(enabled & (1 << i)) || r.address != address) continue;
        if (!r.buffer) {
            uint32_t end = 0;
            if (!sdd1_decompress(s, address, r.count, &r.buffer, &r.length, &end)) return false;
            r.position = 0;
            if (sdd1_trace_line(kSdd1TraceCpuDecomp)) {
                fprintf(stderr, "[SDD1_CPU_DECOMP] ch%d addr=%06X size=%u ", i, address, r.length);
                sdd1_trace_first16(r.buffer, r.length);
            }
        }
        if (r.position >= r.length) continue;
        *out = r.buffer[r.position++];
        // The last byte ends the stream and clears its enable bit. With a count of 2, the third
        // read at the address no longer matches this channel until $4801 is written again.
        if (r.position == r.length) {
            free(r.buffer);
            r.buffer = nullptr;
            r.length = r.position = 0;
            r.flagged = false;
            s->r4801 &= (uint8_t)~(1 << i);
        }
        return true;
    }
    return false;
}
