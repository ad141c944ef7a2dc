// The DSP-1's 716-byte state block: a round trip, and a loaded block
// masked to what the chip can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/common/little_endian.h"
#include "runtime/common/state_stream.h"
#include "tests/coproc/dsp1_program.h"

using namespace dsp1_test;

namespace {

std::vector<uint8_t> save(Dsp1* d) {
    // The 16 spare bytes let a serializer that writes too much show up in the position check. The
    // 0xEE filling shows that the reserved zeros were really written and not just left over.
    std::vector<uint8_t> block(kDsp1StateBytes + 16, 0xEE);
    StateStream s = state_stream_memory(block.data(), block.size(), true);
    dsp1_serialize(d, &s);
    EXPECT_FALSE(s.error);
    EXPECT_EQ(s.pos, kDsp1StateBytes);
    block.resize(s.pos);
    return block;
}

bool load(Dsp1* d, std::vector<uint8_t> block) {
    StateStream s = state_stream_memory(block.data(), block.size(), false);
    // The same function saves and loads; the last argument given to state_stream_memory picks the
    // direction.
    dsp1_serialize(d, &s);
    return !s.error;
}

TEST(Dsp1State, RoundTrip) {
    Dsp1* d = dsp1_create();
    // Both bytes change from word to word: word 1 is 0x0102 and word 2 is 0x0203, so swapped bytes
    // or shifted words cannot pass.
    for (int i = 0; i < kDsp1DataRamWords; i++) d->data_ram[i] = (uint16_t)(i * 257 + 1);
    for (int i = 0; i < 16; i++) d->stack[i] = (uint16_t)(0x700 + i);
    d->pc = 0x456, d->rp = 0x2AB, d->dp = 0xCD, d->sp = 9;
    d->k = 1, d->l = 2, d->m = 3, d->n = 4, d->a = 5, d->b = 6, d->tr = 7, d->trb = 8, d->dr = 9, d->so = 10;
    d->drc = d->rqm = d->usf1 = d->p0 = 1;
    // The two flag sets are opposites, so mixing up A and B would be seen.
    d->flags_a = {1, 0, 1, 0, 1, 0};
    d->flags_b = {0, 1, 0, 1, 0, 1};
    d->owed = 1234;
    d->remainder = 999;
    d->stamp = 77;
    std::vector<uint8_t> block = save(d);
    EXPECT_TRUE(std::all_of(block.begin() + 612, block.end(), [](uint8_t b) { return b == 0; }))
        << "reserved bytes are zeros";

    Dsp1* e = dsp1_create();
    e->stamp = 5;
    ASSERT_TRUE(load(e, block));
    // Saving the loaded record again compares every stored field at once; the checks below name a
    // few for easier diagnosis.
    EXPECT_EQ(save(e), block);
    EXPECT_EQ(e->pc, 0x456);
    EXPECT_EQ(e->owed, 1234);
    EXPECT_EQ(e->remainder, 999u);
    EXPECT_EQ(e->stamp, 5u) << "the stamp is not part of the block";
    EXPECT_EQ(dsp1_status_register(e), dsp1_status_register(d));
    free(d);
    free(e);

    Dsp1* f = dsp1_create();
    // The cut at 700 falls in the reserved bytes, which start at 612. Even with all the real
    // fields present, the block must be refused.
    std::vector<uint8_t> cut(block.begin(), block.begin() + 700);
    EXPECT_FALSE(load(f, cut)) << "a short block is an error";
    EXPECT_EQ(f->pc, 0) << "and changes nothing";
    free(f);
}

TEST(Dsp1State, LoadedFieldsAreMasked) {
    // All ones overfills every field, so each value below is the widest the field may hold: 11
    // bits for pc and the stack, 10 for rp, 4 for sp.
    std::vector<uint8_t> block(kDsp1StateBytes, 0xFF);
    // The owed cycles are a signed 64-bit value at byte 600, tested here below its range and
    // further down far above it.
    put_u64(block.data() + 600, (uint64_t)-5);
    Dsp1* d = dsp1_create();
    ASSERT_TRUE(load(d, block));
    EXPECT_EQ(d->pc, 0x7FF);
    EXPECT_EQ(d->rp, 0x3FF);
    EXPECT_EQ(d->dp, 0xFF);
    EXPECT_EQ(d->sp, 15);
    for (int i = 0; i < 16; i++) EXPECT_EQ(d->stack[i], 0x7FF);
    for (uint8_t flag : {d->p0, d->p1, d->ei, d->sic, d->soc, d->drc, d->dma, d->drs, d->usf0, d->usf1, d->rqm,
                         d->siack, d->soack, d->flags_a.ov0, d->flags_a.s1, d->flags_b.c, d->flags_b.z})
        EXPECT_EQ(flag, 1);
    EXPECT_EQ(d->owed, 0) << "negative owed cycles clamp to none";
    EXPECT_LT(d->remainder, (uint32_t)kMasterHz);

    put_u64(block.data() + 600, 1ull << 60);
    ASSERT_TRUE(load(d, block));
    EXPECT_EQ(d->owed, kDsp1MaxRun) << "no more than one catch-up is owed";
    free(d);
}

}  // namespace
