// Steps back between two save images: a step rebuilds the older image from
// the newer one whatever the two lengths and the pattern of changes, never
// takes more than its bound, and a damaged step is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/saves/state_delta.h"
#include "runtime/common/little_endian.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each byte takes one draw from a generator seeded here, so the same seed and length give the same
// bytes in every run, and a shorter image with the same seed is a prefix of a longer one.
Bytes noise(size_t length, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(length);
    for (uint8_t& v : b) v = (uint8_t)rng();
    return b;
}

// The 8 checked here is the older image's length, which opens every step. A result of 0 is the
// encoder's refusal, so it fails this check too.
Bytes encode(const Bytes& newer, const Bytes& older) {
    // Exactly the bound: the worst case must fit it.
    Bytes step(state_delta_bound(older.size()));
    uint64_t used = state_delta_encode(newer.data(), newer.size(), older.data(), older.size(), step.data(), step.size());
    EXPECT_GE(used, 8u);
    step.resize(used);
    return step;
}

// The newer image with the step applied, in a buffer of the given capacity.
bool apply(const Bytes& newer, const Bytes& step, uint64_t capacity, Bytes* out) {
    Bytes image(newer);
    // The step is applied in place: the buffer starts with the newer image and needs room for the
    // larger of the two. On success `length` has become the older image's length, and a refusal
    // leaves `*out` untouched.
    image.resize(std::max<uint64_t>(capacity, newer.size()));
    uint64_t length = newer.size();
    if (!state_delta_apply(image.data(), &length, capacity, step.data(), step.size())) return false;
    image.resize(length);
    *out = image;
    return true;
}

void expect_round_trip(const Bytes& newer, const Bytes& older, uint64_t* step_length = nullptr) {
    Bytes step = encode(newer, older);
    EXPECT_LE(step.size(), state_delta_bound(older.size()));
    Bytes rebuilt;
    // The capacity is the larger of the two lengths, with no slack. A failed assertion leaves only
    // this helper, so `*step_length` then keeps the caller's value.
    ASSERT_TRUE(apply(newer, step, std::max(newer.size(), older.size()), &rebuilt));
    EXPECT_TRUE(rebuilt == older);
    if (step_length) *step_length = step.size();
}

Bytes flipped(Bytes b, std::initializer_list<size_t> at) {
    // XOR with a nonzero constant changes the byte whatever it held. The indexes must lie inside
    // the image.
    for (size_t i : at) b[i] ^= 0x5A;
    return b;
}

TEST(StateDelta, StepsRebuildTheOlderImage) {
    const Bytes base = noise(1000, 1);
    const Bytes odd = noise(1003, 2);
    Bytes alternate = base, third = base;
    // The 1000 bytes are 125 words of 8. One changed byte marks a whole word: 63 words differ in
    // `alternate` and 42 in `third`, scattered patterns that press on the bound.
    for (size_t w = 0; w < 125; w++) {
        if (w % 2 == 0) alternate[8 * w + 3] ^= 1;
        if (w % 3 == 0) third[8 * w + 7] ^= 1;
    }
    Bytes longer = base;
    longer.insert(longer.end(), 37, 0xEE);
    struct Case {
        const char* name;
        Bytes newer, older;
        uint64_t step_length;  // 0: only the bound holds
    };
    // Lengths are written as 8 for the older length, then 8 for each record head plus the bytes it
    // carries. Changes at 100 and 116 lie in words 12 and 14: one record of 24 bytes costs as much
    // as two of 8, 40 in all. Changes at 96 and 120 leave two equal words between them, where
    // joining would cost 48 and two records still cost 40.
    const Case cases[] = {
        {"equal", base, base, 8},
        {"first byte", base, flipped(base, {0}), 8 + 8 + 8},
        {"last byte of an odd length", odd, flipped(odd, {1002}), 8 + 8 + 3},
        {"last whole word and the odd tail", odd, flipped(odd, {999}), 8 + 8 + 8 + 8 + 3},
        {"two words one equal word apart", base, flipped(base, {100, 116}), 8 + 8 + 24},
        {"two words two equal words apart", base, flipped(base, {96, 120}), 8 + 8 + 8 + 8 + 8},
        {"older longer", base, longer, 8 + 8 + 37},
        {"older shorter", base, Bytes(base.begin(), base.begin() + 501), 8 + 8 + 5},
        {"older shorter and changed", base, flipped(Bytes(base.begin(), base.begin() + 501), {3}), 0},
        {"older empty", base, Bytes(), 8},
        {"newer empty", Bytes(), base, 8 + 8 + 1000},
        {"every byte differs", base, noise(1000, 3), 8 + 8 + 1000},
        {"every other word differs", base, alternate, 0},
        {"every third word differs", base, third, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t length = 0;
        expect_round_trip(c.newer, c.older, &length);
        if (c.step_length) {
            EXPECT_EQ(length, c.step_length);
        }
    }
}

// Images of random lengths with random runs of changes, as a long run of
// the ring meets them.
TEST(StateDelta, RandomChangesRoundTrip) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 300; trial++) {
        SCOPED_TRACE(trial);
        // About half the trials keep the lengths equal; the others also cover growth, shrinking
        // and, now and then, an empty image.
        size_t newer_length = rng() % 3000, older_length = rng() % 2 ? newer_length : rng() % 3000;
        Bytes newer = noise(newer_length, (uint32_t)trial), older = newer;
        older.resize(older_length, 0x11);
        int runs = (int)(rng() % 12);
        // The length test keeps `rng() % older_length` from dividing by zero. Runs may overlap,
        // and the inner loop clips them at the image's end.
        for (int r = 0; r < runs && older_length; r++) {
            size_t start = rng() % older_length, length = 1 + rng() % 40;
            for (size_t i = start; i < std::min(older_length, start + length); i++) older[i] = (uint8_t)rng();
        }
        expect_round_trip(newer, older);
    }
}

TEST(StateDelta, TooLittleRoomIsRefused) {
    // The image is encoded against itself, which needs only 8 bytes, yet a buffer one byte under
    // the bound is refused: the room is judged by the worst case, not by what the step would take.
    Bytes image = noise(100, 4), step(state_delta_bound(100) - 1);
    EXPECT_EQ(state_delta_encode(image.data(), 100, image.data(), 100, step.data(), step.size()), 0u);
}

TEST(StateDelta, DamagedStepsAreRefused) {
    const Bytes newer = noise(100, 5);
    // Builds a step by hand: the older length, then for each record the count of bytes kept from
    // the newer image, the count of bytes replaced, and that many 0x77 bytes. `cut` drops bytes
    // from the end.
    auto step_of = [](uint64_t older_length, std::initializer_list<std::pair<uint32_t, uint32_t>> records,
                      size_t cut = 0) {
        Bytes s(8);
        put_u64(s.data(), older_length);
        for (auto [skip, length] : records) {
            size_t at = s.size();
            s.resize(at + 8 + length, 0x77);
            put_u32(&s[at], skip);
            put_u32(&s[at + 4], length);
        }
        s.resize(s.size() - cut);
        return s;
    };
    struct Case {
        const char* name;
        Bytes step;
        uint64_t capacity;
    };
    // The newer image has 100 bytes. A single record of 4 makes a 20-byte step: cutting 10 leaves
    // 2 bytes of its head, cutting 1 leaves 3 of its 4 data bytes. A record at 90 of length 20
    // ends at 110, past 100. In the last row bytes 50 to 199 would have to be kept, but the newer
    // image stops at 100.
    const Case cases[] = {
        {"shorter than its length", Bytes(4, 0), 200},
        {"older longer than the capacity", step_of(201, {{0, 201}}), 200},
        {"a record head cut short", step_of(100, {{0, 4}}, 6 + 4), 200},
        {"record bytes past the step", step_of(100, {{0, 4}}, 1), 200},
        {"record past the older length", step_of(100, {{90, 20}}), 200},
        {"kept bytes past the newer image", step_of(200, {{150, 50}}), 200},
        {"kept tail past the newer image", step_of(200, {{0, 50}}), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        EXPECT_FALSE(apply(newer, c.step, c.capacity, &out));
    }
    Bytes out;
    // The accepted limit beside the refusals above: 100 kept bytes use up the newer image exactly,
    // and 100 replaced ones fill the capacity of 200.
    EXPECT_TRUE(apply(newer, step_of(200, {{100, 100}}), 200, &out)) << "kept bytes up to the newer image's end";
    EXPECT_TRUE(std::equal(newer.begin(), newer.end(), out.begin()));
}

}  // namespace
