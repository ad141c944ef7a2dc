// The SuperFX's 696-byte save-state block, little-endian at fixed offsets.
// A loaded block is outside input: every field is cut to its width and the
// buffer timers and the budget to what a running chip can hold, so a bad
// file can neither index outside the record nor stall the chip.
#include <cstring>

#include "runtime/common/state_stream.h"
#include "runtime/coproc/gsu_core.h"

namespace {

constexpr uint32_t kBlockSize = 696;
// The longest a buffer waits: one access at the slow clock.
constexpr uint32_t kLongestBufferWait = 6;
// A real budget stays within a step's cost below zero and a frame's grant
// above it.
constexpr int64_t kBudgetFloor = -4096;
constexpr int64_t kBudgetCeiling = 357368;

void put16(uint8_t* b, uint16_t v) {
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t* b, uint32_t v) {
    for (int i = 0; i < 4; i++) b[i] = (uint8_t)(v >> (8 * i));
}
void put64(uint8_t* b, uint64_t v) {
    for (int i = 0; i < 8; i++) b[i] = (uint8_t)(v >> (8 * i));
}
uint16_t get16(const uint8_t* b) { return (uint16_t)(b[0] | b[1] << 8); }
uint32_t get32(const uint8_t* b) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)b[i] << (8 * i);
    return v;
}
uint64_t get64(const uint8_t* b) {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v |= (uint64_t)b[i] << (8 * i);
    return v;
}

void put_pixel_cache(uint8_t* b, const GsuPixelCache& c) {
    put16(b, c.key);
    b[2] = c.pending;
    memcpy(b + 3, c.pixels, 8);
}
void get_pixel_cache(const uint8_t* b, GsuPixelCache* c) {
    c->key = get16(b);
    c->pending = b[2];
    memcpy(c->pixels, b + 3, 8);
}

void encode(const Gsu* g, uint8_t* b, uint64_t master_time) {
    memset(b, 0, kBlockSize);
    for (int i = 0; i < 16; i++) {
        put16(b + i * 4, g->r[i]);
        b[i * 4 + 2] = g->written[i];
    }
    put16(b + 64, g->sfr);
    b[66] = g->pbr;
    b[67] = g->rombr;
    b[68] = g->rambr;
    put16(b + 70, g->cbr);
    b[72] = g->scbr;
    b[73] = g->scmr;
    b[74] = g->colr;
    b[75] = g->por;
    b[76] = g->bramr;
    b[77] = g->vcr;
    b[78] = g->cfgr;
    b[79] = g->clsr;
    b[80] = g->pipeline;
    put16(b + 82, g->last_ram_address);
    b[84] = g->sreg;
    b[85] = g->dreg;
    put32(b + 88, g->rom_timer);
    b[92] = g->rom_byte;
    put32(b + 96, g->ram_timer);
    put16(b + 100, g->ram_address);
    b[102] = g->ram_byte;
    memcpy(b + 103, g->cache, 512);
    memcpy(b + 615, g->line_valid, 32);
    put_pixel_cache(b + 648, g->primary);
    put_pixel_cache(b + 660, g->secondary);
    put64(b + 672, g->stamp - master_time);
    put64(b + 680, (uint64_t)g->budget);
    b[688] = g->irq_line;
}

uint32_t clamp_timer(uint32_t t) { return t > kLongestBufferWait ? kLongestBufferWait : t; }

void decode(Gsu* g, const uint8_t* b, uint64_t master_time) {
    for (int i = 0; i < 16; i++) {
        g->r[i] = get16(b + i * 4);
        g->written[i] = b[i * 4 + 2] ? 1 : 0;
    }
    g->sfr = get16(b + 64);
    g->pbr = b[66] & 0x7F;
    g->rombr = b[67] & 0x7F;
    g->rambr = b[68] & 1;
    g->cbr = get16(b + 70) & 0xFFF0;
    g->scbr = b[72];
    g->scmr = b[73] & 0x3F;
    g->colr = b[74];
    g->por = b[75] & 0x1F;
    g->bramr = b[76] & 1;
    g->vcr = b[77];
    g->cfgr = b[78] & 0xA0;
    g->clsr = b[79] & 1;
    g->pipeline = b[80];
    g->last_ram_address = get16(b + 82);
    g->sreg = b[84] & 0x0F;
    g->dreg = b[85] & 0x0F;
    g->rom_timer = clamp_timer(get32(b + 88));
    g->rom_byte = b[92];
    g->ram_timer = clamp_timer(get32(b + 96));
    g->ram_address = get16(b + 100);
    g->ram_byte = b[102];
    memcpy(g->cache, b + 103, 512);
    for (int i = 0; i < 32; i++) g->line_valid[i] = b[615 + i] ? 1 : 0;
    get_pixel_cache(b + 648, &g->primary);
    get_pixel_cache(b + 660, &g->secondary);
    g->stamp = master_time + get64(b + 672);
    int64_t budget = (int64_t)get64(b + 680);
    g->budget = budget < kBudgetFloor ? kBudgetFloor : budget > kBudgetCeiling ? kBudgetCeiling : budget;
    g->irq_line = b[688] ? 1 : 0;
}

}  // namespace

void gsu_serialize(Gsu* gsu, StateStream* s, uint64_t master_time) {
    if (!gsu) return;
    uint8_t block[kBlockSize];
    if (s->writing) {
        encode(gsu, block, master_time);
        s->transfer(s, block, sizeof block);
        return;
    }
    s->transfer(s, block, sizeof block);
    if (!s->error) decode(gsu, block, master_time);
}
