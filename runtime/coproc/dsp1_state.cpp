// The DSP-1 record's life: creation, reset and the 716-byte save-state block.
#include <cstdlib>
#include <cstring>

#include "runtime/common/little_endian.h"
#include "runtime/common/state_stream.h"
#include "runtime/coproc/dsp1.h"
#include "runtime/coproc/dsp1_record.h"

namespace {

// Creates and resets the DSP-1 record and moves it to and from its save block. dsp1_serialize
// builds the block with write_block before a save, and passes it to read_block after a load that
// succeeded. Both use the same offsets and the same two pointer tables, so the order of those
// tables is part of the format. The ROMs, the clock stamp, the instruction count and the trace are
// not in the block.
constexpr int kRamBytes = 512;
constexpr int kRegisterBytes = 76;
constexpr int kFlagsA = kRamBytes + kRegisterBytes;  // 588
constexpr int kFlagsB = kFlagsA + 6;
constexpr int kOwed = kFlagsB + 6;                   // 600
constexpr int kRemainder = kOwed + 8;                // 608
// The last 104 bytes hold no field: 608 + 4 + 104 = 716.
static_assert(kRemainder + 4 + 104 == (int)kDsp1StateBytes, "DSP-1 block layout");

uint16_t word_at(const uint8_t* b) { return (uint16_t)(b[0] | b[1] << 8); }

// The index is also the byte position from r + 62 in the block, so reordering this list would
// change the meaning of existing states. dsp1_clear_registers walks it too.
uint8_t* sr_flags(Dsp1* d, int i) {
    uint8_t* const flags[11] = {&d->p0,  &d->p1,  &d->ei,   &d->sic,  &d->soc, &d->drc,
                                &d->dma, &d->drs, &d->usf0, &d->usf1, &d->rqm};
    return flags[i];
}

uint16_t* register_words(Dsp1* d, int i) {
    uint16_t* const words[11] = {&d->si, &d->so, &d->k, &d->l, &d->m, &d->n, &d->a, &d->b, &d->tr, &d->trb, &d->dr};
    return words[i];
}

void put_flags(uint8_t* b, const Dsp1Flags& f) {
    const uint8_t v[6] = {f.ov0, f.ov1, f.z, f.c, f.s0, f.s1};
    memcpy(b, v, 6);
}

// A loaded block is outside input: each flag becomes 0 or 1.
void get_flags(const uint8_t* b, Dsp1Flags* f) {
    f->ov0 = b[0] != 0;
    f->ov1 = b[1] != 0;
    f->z = b[2] != 0;
    f->c = b[3] != 0;
    f->s0 = b[4] != 0;
    f->s1 = b[5] != 0;
}

void write_block(Dsp1* d, uint8_t* b) {
    // Clears the bytes no field covers, r[39], r[75] and the tail, which would otherwise carry
    // stack contents into the state.
    memset(b, 0, kDsp1StateBytes);
    for (int i = 0; i < kDsp1DataRamWords; i++) put_u16(b + 2 * i, d->data_ram[i]);
    uint8_t* r = b + kRamBytes;
    for (int i = 0; i < 16; i++) put_u16(r + 2 * i, d->stack[i]);
    put_u16(r + 32, d->pc);
    put_u16(r + 34, d->rp);
    put_u16(r + 36, d->dp);
    r[38] = d->sp;
    for (int i = 0; i < 11; i++) put_u16(r + 40 + 2 * i, *register_words(d, i));
    for (int i = 0; i < 11; i++) r[62 + i] = *sr_flags(d, i);
    r[73] = d->siack;
    r[74] = d->soack;
    put_flags(b + kFlagsA, d->flags_a);
    put_flags(b + kFlagsB, d->flags_b);
    put_u64(b + kOwed, (uint64_t)d->owed);
    put_u32(b + kRemainder, d->remainder);
}

// Every field is masked to what the chip can hold, so no loaded value can
// index past a table or owe more than one catch-up runs.
void read_block(Dsp1* d, const uint8_t* b) {
    for (int i = 0; i < kDsp1DataRamWords; i++) d->data_ram[i] = word_at(b + 2 * i);
    const uint8_t* r = b + kRamBytes;
    for (int i = 0; i < 16; i++) d->stack[i] = word_at(r + 2 * i) & 0x7FF;
    d->pc = word_at(r + 32) & 0x7FF;
    d->rp = word_at(r + 34) & 0x3FF;
    d->dp = word_at(r + 36) & 0xFF;
    d->sp = r[38] & 15;
    for (int i = 0; i < 11; i++) *register_words(d, i) = word_at(r + 40 + 2 * i);
    for (int i = 0; i < 11; i++) *sr_flags(d, i) = r[62 + i] != 0;
    d->siack = r[73] != 0;
    d->soack = r[74] != 0;
    get_flags(b + kFlagsA, &d->flags_a);
    get_flags(b + kFlagsB, &d->flags_b);
    int64_t owed = (int64_t)get_u64(b + kOwed);
    // A stored -3 becomes 0 and 10,000,000 becomes 7,600,000, the most one dsp1_run executes.
    d->owed = owed < 0 ? 0 : owed > kDsp1MaxRun ? kDsp1MaxRun : owed;
    d->remainder = get_u32(b + kRemainder) % (uint32_t)kMasterHz;
}

}  // namespace

// Zeroed memory is a valid starting record: firmware_present is false, so dsp1_run executes
// nothing until an image is unpacked.
Dsp1* dsp1_create() { return static_cast<Dsp1*>(calloc(1, sizeof(Dsp1))); }

void dsp1_clear_registers(Dsp1* d) {
    d->pc = d->rp = d->dp = 0;
    d->sp = 0;
    memset(d->stack, 0, sizeof d->stack);
    d->k = d->l = d->m = d->n = d->a = d->b = d->tr = d->trb = d->dr = d->so = d->si = 0;
    for (int i = 0; i < 11; i++) *sr_flags(d, i) = 0;
    d->siack = d->soack = 0;
    d->flags_a = Dsp1Flags{};
    d->flags_b = Dsp1Flags{};
}

// Data RAM, both ROMs and firmware_present survive a reset; the clock restarts with its stamp at
// 0.
void dsp1_reset(Dsp1* d) {
    if (!d) return;
    dsp1_clear_registers(d);
    d->owed = 0;
    d->remainder = 0;
    d->stamp = 0;
}

void dsp1_serialize(Dsp1* d, StateStream* s) {
    if (!d || !s) return;
    uint8_t b[kDsp1StateBytes];
    if (s->writing) {
        write_block(d, b);
        s->transfer(s, b, sizeof b);
        return;
    }
    s->transfer(s, b, sizeof b);
    // On a failed load the buffer may be incomplete, so the record is left as it was.
    if (!s->error) read_block(d, b);
}
