// The CX4's save-state block: 4,337 bytes, little-endian, in a fixed
// layout. A loaded block comes from outside, so every field is masked to
// the width the chip has.
#include <algorithm>
#include <cstring>

#include "runtime/common/little_endian.h"
#include "runtime/common/state_stream.h"
#include "runtime/coproc/cx4_record.h"

namespace {

// Saves and restores a CX4 record through one fixed block of bytes. When writing, cx4_serialize
// has encode fill the block and then hands it to the stream; when loading, the stream fills the
// block first and decode copies it into the record. The offsets here chain each section to the end
// of the one before, and encode and decode must agree on every position, or a state would load
// into the wrong fields.
constexpr uint32_t kCaches = 0;
constexpr uint32_t kRam = kCaches + 1024;
constexpr uint32_t kProcessor = kRam + kCx4RamSize;
constexpr uint32_t kControl = kProcessor + 112;
constexpr uint32_t kStack = kControl + 84;
constexpr uint32_t kIrqLine = kStack + 32;
constexpr uint32_t kOwed = kIrqLine + 1;
constexpr uint32_t kRemainder = kOwed + 8;
constexpr uint32_t kBlockSize = kRemainder + 4;
static_assert(kBlockSize == 4337, "the CX4 block has a fixed size");

// The largest single charge is a whole DMA of 65,535 bytes at 8 cycles a
// byte each way; no catch-up ends owing more than that, nor with a cycle
// still to run.
constexpr int64_t kOwedFloor = -(int64_t)65535 * 16;

// Folds any nonzero byte to 1, so a loaded 0x80 becomes 1, where a mask with 1 would give 0.
inline uint8_t flag(uint8_t b) { return b ? 1 : 0; }

// The block must arrive zeroed: gaps such as p + 14, c[59] and c + 61 are skipped here and keep
// whatever they held.
void encode(const Cx4* x, uint8_t* b) {
    // Each page takes 512 bytes, so word 3 of page 1 lands at 1 * 512 + 3 * 2 = 518.
    for (int page = 0; page < 2; page++)
        for (int i = 0; i < 256; i++) put_u16(b + kCaches + page * 512 + i * 2, x->cache[page][i]);
    memcpy(b + kRam, x->ram, kCx4RamSize);

    uint8_t* p = b + kProcessor;
    put_u16(p + 0, x->pb);
    p[2] = x->pc;
    p[3] = x->n;
    p[4] = x->z;
    p[5] = x->c;
    p[6] = x->v;
    p[7] = x->irq_flag;
    put_u32(p + 8, x->a);
    put_u16(p + 12, x->p);
    put_u64(p + 16, x->mul);
    put_u32(p + 24, x->mdr);
    put_u32(p + 28, x->romdr);
    put_u32(p + 32, x->ramdr);
    put_u32(p + 36, x->mar);
    put_u32(p + 40, x->dpr);
    for (int i = 0; i < 16; i++) put_u32(p + 44 + 4 * i, x->r[i]);

    uint8_t* c = b + kControl;
    c[0] = x->lockup;
    c[1] = x->halted;
    c[2] = x->irq_mask;
    c[3] = x->bit_7f52;
    memcpy(c + 4, x->vectors, 32);
    c[36] = x->rom_wait;
    c[37] = x->ram_wait;
    c[38] = x->suspend;
    c[39] = x->suspend_cycles;
    c[40] = x->cache_request;
    c[41] = x->cache_page;
    c[42] = x->cache_lock[0];
    c[43] = x->cache_lock[1];
    put_u32(c + 44, x->cache_tag[0]);
    put_u32(c + 48, x->cache_tag[1]);
    put_u32(c + 52, x->rom_base);
    put_u16(c + 56, x->program_page);
    c[58] = x->start_pc;
    c[60] = x->dma_active;
    put_u32(c + 64, x->dma_source);
    put_u32(c + 68, x->dma_dest);
    put_u16(c + 72, x->dma_length);
    c[76] = x->bus_pending;
    c[77] = x->bus_read;
    c[78] = x->bus_write;
    c[79] = x->bus_remaining;
    put_u32(c + 80, x->bus_address);

    for (uint32_t i = 0; i < kCx4StackDepth; i++) put_u32(b + kStack + 4 * i, x->stack[i]);
    b[kIrqLine] = x->irq_line;
    put_u64(b + kOwed, (uint64_t)x->owed);
    put_u32(b + kRemainder, x->remainder);
}

void decode(Cx4* x, const uint8_t* b) {
    for (int page = 0; page < 2; page++)
        for (int i = 0; i < 256; i++) x->cache[page][i] = get_u16(b + kCaches + page * 512 + i * 2);
    memcpy(x->ram, b + kRam, kCx4RamSize);

    const uint8_t* p = b + kProcessor;
    x->pb = get_u16(p + 0) & 0x7FFF;
    x->pc = p[2];
    x->n = flag(p[3]);
    x->z = flag(p[4]);
    x->c = flag(p[5]);
    x->v = flag(p[6]);
    x->irq_flag = flag(p[7]);
    x->a = get_u32(p + 8) & kCx4Mask24;
    x->p = get_u16(p + 12) & 0x7FFF;
    // Keeps 48 bits, enough for the product of two 24-bit values.
    x->mul = get_u64(p + 16) & 0xFFFFFFFFFFFFull;
    x->mdr = get_u32(p + 24) & kCx4Mask24;
    x->romdr = get_u32(p + 28) & kCx4Mask24;
    x->ramdr = get_u32(p + 32) & kCx4Mask24;
    x->mar = get_u32(p + 36) & kCx4Mask24;
    x->dpr = get_u32(p + 40) & kCx4Mask24;
    for (int i = 0; i < 16; i++) x->r[i] = get_u32(p + 44 + 4 * i) & kCx4Mask24;

    const uint8_t* c = b + kControl;
    x->lockup = flag(c[0]);
    x->halted = flag(c[1]);
    x->irq_mask = flag(c[2]);
    x->bit_7f52 = flag(c[3]);
    memcpy(x->vectors, c + 4, 32);
    x->rom_wait = c[36] & 7;
    x->ram_wait = c[37] & 7;
    x->suspend = flag(c[38]);
    x->suspend_cycles = c[39];
    x->cache_request = flag(c[40]);
    // One bit is enough to name either of the two cache pages and lets no other page number in.
    x->cache_page = c[41] & 1;
    x->cache_lock[0] = flag(c[42]);
    x->cache_lock[1] = flag(c[43]);
    x->cache_tag[0] = get_u32(c + 44) & kCx4Mask24;
    x->cache_tag[1] = get_u32(c + 48) & kCx4Mask24;
    x->rom_base = get_u32(c + 52) & kCx4Mask24;
    x->program_page = get_u16(c + 56) & 0x7FFF;
    x->start_pc = c[58];
    x->dma_active = flag(c[60]);
    x->dma_source = get_u32(c + 64) & kCx4Mask24;
    x->dma_dest = get_u32(c + 68) & kCx4Mask24;
    // Like suspend_cycles and bus_remaining, this may hold every value of its stored width, so it
    // needs no mask.
    x->dma_length = get_u16(c + 72);
    x->bus_pending = flag(c[76]);
    x->bus_read = flag(c[77]);
    x->bus_write = flag(c[78]);
    x->bus_remaining = c[79];
    x->bus_address = get_u32(c + 80) & kCx4Mask24;

    // 23 bits an entry, as many as the 15 kept of pb and the 8 of pc together.
    for (uint32_t i = 0; i < kCx4StackDepth; i++) x->stack[i] = get_u32(b + kStack + 4 * i) & 0x7FFFFF;
    x->irq_line = flag(b[kIrqLine]);
    // Read back as signed, then limited at both ends: a stored 5 becomes 0 and -2,000,000 becomes
    // -1,048,560.
    x->owed = std::clamp((int64_t)get_u64(b + kOwed), kOwedFloor, (int64_t)0);
    // A remainder has to stay below its divisor; the modulo leaves a valid one unchanged and folds
    // a larger one into range.
    x->remainder = get_u32(b + kRemainder) % (uint32_t)kCx4MasterHz;
}

}  // namespace

void cx4_serialize(Cx4* cx4, StateStream* s) {
    if (!cx4 || !s) return;
    // Zeroing gives the gaps that encode skips a fixed value, so equal records make equal blocks.
    uint8_t block[kBlockSize] = {};
    if (s->writing) encode(cx4, block);
    s->transfer(s, block, sizeof block);
    // After a failed transfer the block is not decoded, so the record keeps its old contents.
    if (!s->writing && !s->error) decode(cx4, block);
}
