/*
 * Checks the StateStream kinds (counting, memory, skip and file) by sending one sample record
 * through the same transfer function. Each stream advances pos by what it moved and latches error
 * at the first transfer it cannot make, after which later transfers do nothing. The tests cover
 * that rule at short buffers, wrapped positions and the end of a file, along with peek and the
 * mark fields.
 */
#include "runtime/common/state_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Body {
    uint32_t a;
    uint16_t b;
    uint8_t block[100];
    double c;
};

// One function serves both directions, with the stream deciding which way the bytes go. The call
// order fixes the layout: a at 0, b at 4, block at 6, c at 106.
void transfer_body(StateStream* s, Body* body) {
    state_transfer(s, &body->a);
    state_transfer(s, &body->b);
    s->transfer(s, body->block, sizeof body->block);
    state_transfer(s, &body->c);
}

// 114 bytes, the sum of the fields without the padding the compiler may put before c.
constexpr uint64_t kBodySize = 4 + 2 + 100 + 8;

Body sample_body() {
    Body body = {};
    body.a = 0xDEADBEEF;
    body.b = 0x1234;
    // The product wraps at 256, so index 86 holds 258 - 256 = 2.
    for (int i = 0; i < 100; ++i) body.block[i] = (uint8_t)(i * 3);
    body.c = 2.5;
    return body;
}

TEST(StateStream, MemoryRoundTripAndSizeCount) {
    Body body = sample_body();
    StateStream counter = state_stream_size_counter();
    transfer_body(&counter, &body);
    EXPECT_FALSE(counter.error);
    ASSERT_EQ(counter.pos, kBodySize);

    std::vector<uint8_t> image(counter.pos);
    StateStream out = state_stream_memory(image.data(), image.size(), true);
    transfer_body(&out, &body);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.pos, kBodySize);

    Body back = {};
    StateStream in = state_stream_memory(image.data(), image.size(), false);
    transfer_body(&in, &back);
    EXPECT_FALSE(in.error);
    EXPECT_EQ(back.a, body.a);
    EXPECT_EQ(back.b, body.b);
    EXPECT_EQ(memcmp(back.block, body.block, sizeof body.block), 0);
    EXPECT_EQ(back.c, body.c);
}

// The 14 bytes take a and b, leaving 8. The block of 100 fails, and c would fit exactly, so only a
// sticky error keeps it from being moved.
TEST(StateStream, ShortBufferSetsStickyError) {
    Body body = sample_body();
    for (bool writing : {true, false}) {
        SCOPED_TRACE(writing ? "writing" : "reading");
        std::vector<uint8_t> image(kBodySize, 0xAA);
        // Room for a and b, not for the block; c would fit in what is left.
        StateStream s = state_stream_memory(image.data(), 6 + 8, writing);
        Body target = {};
        Body* moved = writing ? &body : &target;
        transfer_body(&s, moved);
        EXPECT_TRUE(s.error);
        EXPECT_EQ(s.pos, 6u);  // the last transfer that fitted
        if (writing) {
            EXPECT_EQ(image[6], 0xAA);  // c was not written after the failure
        } else {
            EXPECT_EQ(target.c, 0.0);
            EXPECT_EQ(target.block[0], 0);
        }
    }
}

TEST(StateStream, CountingStreamCannotRead) {
    StateStream s = state_stream_size_counter();
    s.writing = false;
    uint32_t value = 7;
    state_transfer(&s, &value);
    EXPECT_TRUE(s.error);
    EXPECT_EQ(s.pos, 0u);
    EXPECT_EQ(value, 7u);
}

// Adding 4 to UINT64_MAX - 2 wraps to 1, and 4 + (UINT64_MAX - 1) wraps to 2, which would look as
// if it fitted in 8 bytes. The bounds check must not rely on the plain sum.
TEST(StateStream, PositionOverflowFails) {
    StateStream s = state_stream_size_counter();
    s.pos = UINT64_MAX - 2;
    uint32_t value = 0;
    state_transfer(&s, &value);
    EXPECT_TRUE(s.error);
    EXPECT_EQ(s.pos, UINT64_MAX - 2);

    uint8_t buf[8];
    StateStream m = state_stream_memory(buf, sizeof buf, false);
    m.pos = 4;
    m.transfer(&m, buf, UINT64_MAX - 1);
    EXPECT_TRUE(m.error);
}

// When a transfer matches both mark_ptr and mark_len, the stream stores its start position in
// mark_out. The block follows a and b, hence 6; the 999 shows when nothing was stored.
TEST(StateStream, MarkReportsWhereABlockLands) {
    Body body = sample_body();
    uint64_t where = 999;
    StateStream s = state_stream_size_counter();
    s.mark_ptr = body.block;
    s.mark_len = sizeof body.block;
    s.mark_out = &where;
    transfer_body(&s, &body);
    EXPECT_EQ(where, 6u);

    // Same pointer, other length: not the marked block.
    where = 999;
    StateStream t = state_stream_size_counter();
    t.mark_ptr = body.block;
    t.mark_len = 50;
    t.mark_out = &where;
    transfer_body(&t, &body);
    EXPECT_EQ(where, 999u);
}

TEST(StateStream, PeekLooksAheadWithoutConsuming) {
    uint8_t image[16];
    for (int i = 0; i < 16; ++i) image[i] = (uint8_t)i;
    StateStream s = state_stream_memory(image, sizeof image, false);
    uint32_t skip;
    state_transfer(&s, &skip);  // pos 4
    struct Case {
        uint64_t offset, length;
        bool ok;
    };
    // Offsets count from pos 4, so 12 bytes remain. A zero-length peek at 12 is allowed and one at
    // 13 is not. The UINT64_MAX rows have sums that wrap to 0 and must still fail.
    const Case cases[] = {
        {0, 4, true}, {8, 4, true}, {0, 12, true}, {12, 0, true}, {9, 4, false},
        {13, 0, false}, {0, 13, false}, {UINT64_MAX, 1, false}, {1, UINT64_MAX, false},
    };
    for (const Case& c : cases) {
        uint8_t dst[16] = {};
        EXPECT_EQ(s.peek(&s, c.offset, dst, c.length), c.ok) << c.offset << "+" << c.length;
        if (c.ok && c.length) {
            // Each image byte equals its index, so the first byte peeked is pos plus the offset.
            EXPECT_EQ(dst[0], 4 + c.offset);
        }
        EXPECT_EQ(s.pos, 4u);
    }

    uint8_t dst[4];
    StateStream writing = state_stream_memory(image, sizeof image, true);
    EXPECT_FALSE(writing.peek(&writing, 0, dst, 4));
    StateStream no_buffer = state_stream_memory(nullptr, 64, false);
    EXPECT_FALSE(no_buffer.peek(&no_buffer, 0, dst, 4));
    StateStream failed = state_stream_memory(image, sizeof image, false);
    failed.error = true;
    EXPECT_FALSE(failed.peek(&failed, 0, dst, 4));
    StateStream counter = state_stream_size_counter();
    EXPECT_FALSE(counter.peek(&counter, 0, dst, 4));
}

TEST(StateStream, SkipStreamWalksWithoutCopying) {
    uint8_t image[kBodySize];
    memset(image, 0x55, sizeof image);
    Body body = sample_body();
    StateStream s = state_stream_skip(image, sizeof image);
    transfer_body(&s, &body);
    EXPECT_FALSE(s.error);
    EXPECT_EQ(s.pos, kBodySize);
    EXPECT_EQ(body.a, 0xDEADBEEF);  // nothing copied in
    uint8_t ahead[2];
    StateStream p = state_stream_skip(image, sizeof image);
    EXPECT_TRUE(p.peek(&p, 0, ahead, 2));
    EXPECT_EQ(ahead[0], 0x55);

    // One byte short, the walk still passes the block and stops at 106, where c needs 8 bytes and
    // 7 are left.
    StateStream short_one = state_stream_skip(image, kBodySize - 1);
    transfer_body(&short_one, &body);
    EXPECT_TRUE(short_one.error);
    EXPECT_EQ(short_one.pos, 6u + 100);
}

TEST(StateStream, FileRoundTripAndShortFile) {
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    Body body = sample_body();
    StateStream out = state_stream_file(f, true);
    // A file stream has no peek function, so callers must test the pointer before using it.
    EXPECT_EQ(out.peek, nullptr);
    transfer_body(&out, &body);
    EXPECT_FALSE(out.error);
    // C requires repositioning between writing and reading the same FILE.
    rewind(f);
    Body back = {};
    StateStream in = state_stream_file(f, false);
    transfer_body(&in, &back);
    EXPECT_FALSE(in.error);
    EXPECT_EQ(back.a, body.a);
    EXPECT_EQ(back.c, body.c);
    // Past the end of the file.
    uint8_t extra = 9;
    state_transfer(&in, &extra);
    EXPECT_TRUE(in.error);
    fclose(f);

    StateStream none = state_stream_file(nullptr, false);
    state_transfer(&none, &extra);
    EXPECT_TRUE(none.error);
}

}  // namespace
