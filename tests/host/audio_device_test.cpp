#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/audio_device.h"
#include "host/host_config.h"
#include "runtime/hooks.h"

namespace {

TEST(AudioDevice, BlockFramesAndMixLevels) {
    const int32_t rates[][2] = {{44100, 735}, {48000, 800}, {32000, 533}, {32040, 534}};
    for (const auto& r : rates) EXPECT_EQ(audio_block_frames_for_rate(r[0]), r[1]) << r[0];
    const int32_t levels[][2] = {{100, 128}, {50, 64}, {1, 1}, {0, 0}};
    for (const auto& l : levels) EXPECT_EQ(audio_mix_level_for_volume(l[0]), l[1]) << l[0];
}

TEST(AudioDevice, VolumeStepsClampAndMarkTheConfigurationDirty) {
    struct Case {
        int32_t volume, steps, expected;
    };
    const Case cases[] = {{98, 1, 100}, {100, 1, 100}, {3, -1, 0}, {50, -1, 45}};
    for (const Case& c : cases) {
        g_config.volume = c.volume;
        g_config_dirty = 0;
        audio_step_volume(c.steps);
        EXPECT_EQ(g_config.volume, c.expected);
        EXPECT_EQ(g_config_dirty, 1);
        EXPECT_EQ(g_mix_level, audio_mix_level_for_volume(c.expected));
    }
    g_config.volume = 250;
    audio_set_volume();
    EXPECT_EQ(g_config.volume, 100);
    EXPECT_EQ(g_mix_level, 128);
}

// A ring that counts what the callback asked of it.
struct FakeRing {
    uint32_t available = 0;
    int pulls = 0;
    int underflows = 0;
    int16_t value = 1000;
};

uint32_t fake_available(void* c) { return static_cast<FakeRing*>(c)->available; }
void fake_pull(void* c, int16_t* block, int32_t frames) {
    FakeRing* r = static_cast<FakeRing*>(c);
    r->pulls++;
    for (int32_t i = 0; i < frames * 2; i++) block[i] = r->value;
    r->available = r->available > (uint32_t)frames ? r->available - frames : 0;
}
void fake_underflow(void* c, uint32_t, uint32_t) { static_cast<FakeRing*>(c)->underflows++; }

struct StagingFixture {
    std::vector<int16_t> block;
    AudioStaging staging{};
    FakeRing ring;
    AudioSource source{&ring, fake_available, fake_pull, fake_underflow};
    explicit StagingFixture(int32_t frames) : block((size_t)frames * 2) {
        staging.block = block.data();
        staging.frames = frames;
    }
};

std::vector<int16_t> fill(StagingFixture* f, int32_t bytes, int32_t level) {
    std::vector<int16_t> out((size_t)bytes / 2, 0x5555);
    audio_fill_output(&f->staging, reinterpret_cast<uint8_t*>(out.data()), bytes, level, &f->source);
    return out;
}

TEST(AudioDevice, SilenceUntilPrimedThenNeverWaitsAgainUntilReset) {
    StagingFixture f(735);
    f.ring.available = kAudioPrimeFrames - 1;
    auto out = fill(&f, 735 * 4, 128);
    EXPECT_EQ(f.ring.underflows, 1);
    EXPECT_EQ(f.ring.pulls, 0);
    for (int16_t s : out) ASSERT_EQ(s, 0);

    f.ring.available = kAudioPrimeFrames;
    out = fill(&f, 735 * 4, 128);
    EXPECT_EQ(f.ring.pulls, 1);
    EXPECT_EQ(out.front(), 1000);
    EXPECT_TRUE(f.staging.primed);

    // Primed: a short ring is the resampler's business, not silence here.
    f.ring.available = 10;
    fill(&f, 735 * 4, 128);
    EXPECT_EQ(f.ring.pulls, 2);
    EXPECT_EQ(f.ring.underflows, 1);
}

TEST(AudioDevice, LargeRequestsSpanRefillsAndTheLevelScales) {
    StagingFixture f(100);
    f.ring.available = 100000;
    auto out = fill(&f, 1000, 128);  // 2.5 blocks
    EXPECT_EQ(f.ring.pulls, 3);
    for (int16_t s : out) ASSERT_EQ(s, 1000);
    // The rest of the third block comes first at the next request.
    out = fill(&f, 200, 64);
    EXPECT_EQ(f.ring.pulls, 3);
    for (int16_t s : out) ASSERT_EQ(s, 500);
    out = fill(&f, 200, 0);
    for (int16_t s : out) ASSERT_EQ(s, 0);
}

// A clock and a ring the throttle waits on; sleeping advances the clock and
// lets the consumer drain at the given pace.
struct FakeThrottle {
    uint64_t now_ms = 1000;
    uint32_t available = 0;
    uint32_t read_index = 0;
    uint32_t drain_per_ms = 0;
    uint64_t slept = 0;
};

void throttle_sample(void* c, uint32_t* available, uint32_t* read_index) {
    FakeThrottle* t = static_cast<FakeThrottle*>(c);
    *available = t->available;
    *read_index = t->read_index;
}
uint64_t throttle_ticks(void* c) { return static_cast<FakeThrottle*>(c)->now_ms; }
void throttle_sleep(void* c, uint32_t ms) {
    FakeThrottle* t = static_cast<FakeThrottle*>(c);
    t->now_ms += ms;
    t->slept += ms;
    uint32_t n = t->drain_per_ms * ms;
    if (n > t->available) n = t->available;
    t->available -= n;
    t->read_index += n;
}

TEST(AudioThrottle, WaitsUntilTheRingDrainsBelowTheMark) {
    FakeThrottle t;
    AudioThrottlePort port{&t, throttle_sample, throttle_ticks, throttle_sleep};
    AudioThrottleState state{};
    t.available = 4096;
    audio_throttle_wait(&state, &port);
    EXPECT_EQ(t.slept, 0u);
    t.available = 4097 + 31;
    t.drain_per_ms = 32;  // about a 32 kHz consumer
    audio_throttle_wait(&state, &port);
    EXPECT_EQ(t.slept, 1u);
    EXPECT_FALSE(state.gave_up);
}

TEST(AudioThrottle, StalledDeviceCostsOneQuarterSecondOnce) {
    FakeThrottle t;
    AudioThrottlePort port{&t, throttle_sample, throttle_ticks, throttle_sleep};
    AudioThrottleState state{};
    t.available = 8000;
    audio_throttle_wait(&state, &port);
    EXPECT_EQ(t.slept, 250u);
    EXPECT_TRUE(state.gave_up);
    // The producer keeps writing (the ring stays full) but nothing plays:
    // every later frame goes on at once.
    for (int frame = 0; frame < 10; frame++) audio_throttle_wait(&state, &port);
    EXPECT_EQ(t.slept, 250u);
    // Playback moves again: the throttle waits again.
    t.read_index += 1;
    audio_throttle_wait(&state, &port);
    EXPECT_EQ(t.slept, 500u);
}

TEST(AudioLock, LockingBeforeTheMutexExistsOnlyCountsDepth) {
    EXPECT_EQ(audio_lock_depth(), 0);
    audio_lock();
    audio_lock();
    EXPECT_EQ(audio_lock_depth(), 2);
    audio_unlock();
    audio_unlock();
    EXPECT_EQ(audio_lock_depth(), 0);
}

}  // namespace
