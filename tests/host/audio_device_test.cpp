#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/audio_device.h"
#include "host/host_config.h"
#include "host/pacer.h"
#include "runtime/audio/audio_resampler.h"
#include "runtime/audio/audio_stats.h"
#include "runtime/audio/dsp.h"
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

TEST(AudioPace, FramesShortenWithTheRingsShortfallOnly) {
    struct Case {
        uint32_t fill;
        double scale;
    };
    // One reading each from a fresh state: the smoothing starts at the reading.
    const Case cases[] = {{8192, 1.0}, {kAudioPrimeFrames, 1.0}, {kAudioPrimeFrames * 3 / 4, 0.875}, {0, 0.8}};
    for (const Case& c : cases) {
        AudioPace pace{-1.0};
        EXPECT_DOUBLE_EQ(audio_pace_frame_scale(&pace, c.fill), c.scale) << c.fill;
    }
    // A single short reading moves a settled ring a fifth of the way.
    AudioPace pace{-1.0};
    audio_pace_frame_scale(&pace, kAudioPrimeFrames);
    EXPECT_DOUBLE_EQ(audio_pace_frame_scale(&pace, 0), 1.0 - kAudioPaceGain * kAudioPaceSmoothing);
}

// The road from the S-DSP ring to a device, in simulated time: the paced
// producer appends one guest frame of 534 frames per period, runs the
// throttle and (with pace) the pace; the device's callback asks for
// `samples` frames once per period of its own clock, `speed` times as fast
// as the producer's. SDL's disk driver, for one, sleeps whole milliseconds
// per period and so runs fast by up to a sixth.
struct AudioRoad {
    int32_t rate;
    int32_t samples;
    double speed;
    bool pace;

    std::vector<uint8_t> aram = std::vector<uint8_t>(65536, 0);
    Dsp* dsp = nullptr;
    std::vector<int16_t> block;
    AudioStaging staging{};
    std::vector<int16_t> played;
    double now = 0;
    double next_callback = 0;
    uint32_t produced = 0;
    uint64_t gaps = 0;  // after the first sound

    static uint32_t available(void* c) { return dsp_ring_available(static_cast<AudioRoad*>(c)->dsp); }
    static void pull(void* c, int16_t* out, int32_t frames) { audio_resample(static_cast<AudioRoad*>(c)->dsp, out, frames); }
    static void underflow(void*, uint32_t, uint32_t frames) { audio_stats_silence(frames, false); }
    static void sample(void* c, uint32_t* avail, uint32_t* read_index) {
        AudioRoad* r = static_cast<AudioRoad*>(c);
        *avail = dsp_ring_available(r->dsp);
        *read_index = r->dsp->ring.read;
    }
    static uint64_t ticks(void* c) { return (uint64_t)(static_cast<AudioRoad*>(c)->now * 1000.0); }
    static void sleep(void* c, uint32_t ms) {
        AudioRoad* r = static_cast<AudioRoad*>(c);
        r->advance_to(r->now + ms / 1000.0);
    }

    // Runs the device's callbacks due up to t.
    void advance_to(double t) {
        const AudioSource source{this, available, pull, underflow};
        std::vector<int16_t> out((size_t)samples * 2);
        while (next_callback <= t) {
            now = next_callback;
            audio_fill_output(&staging, reinterpret_cast<uint8_t*>(out.data()), samples * 4, 128, &source);
            played.insert(played.end(), out.begin(), out.end());
            next_callback += samples / (rate * speed);
        }
        now = t;
    }

    // Plays `seconds` of the producer's time; the longest silence after the
    // first sound, in device frames (a silence still open at the end is
    // not one the player hears between sounds).
    int32_t longest_silence(double seconds) {
        audio_stats_sound();  // a run left open by an earlier road is not this one's
        uint64_t gaps_before = g_audio_stats.gaps;
        dsp = dsp_create(aram.data());
        dsp_reset(dsp);
        g_host_audio_rate = rate;
        g_audio_resampler = AudioResampler{0.0, -1.0, 1, 0, 0, 0, 0, 0};
        block.assign((size_t)audio_block_frames_for_rate(rate) * 2, 0);
        staging = AudioStaging{block.data(), audio_block_frames_for_rate(rate), 0, 0, false};
        FramePacer pacer;
        host_pacer_reset(&pacer, 0, kHostDefaultSimHz, kHostDefaultPresentHz);
        AudioThrottleState throttle{};
        const AudioThrottlePort port{this, sample, ticks, sleep};
        AudioPace pace_state{-1.0};
        while (now < seconds) {
            advance_to(pacer.frame_deadline > now ? pacer.frame_deadline : now);
            // Never zero, so that any zero the device plays is a gap.
            for (int i = 0; i < 534; i++, produced++) {
                int16_t v = (int16_t)(1000 + produced % 200);
                dsp_ring_push(dsp, v, (int16_t)-v);
            }
            advance_to(now + 0.001);  // the frame's own run time
            audio_throttle_wait(&throttle, &port);
            double scale = pace ? audio_pace_frame_scale(&pace_state, dsp_ring_available(dsp)) : 1.0;
            host_pacer_advance_frame(&pacer, now, false, scale);
        }
        free(dsp);
        g_host_audio_rate = 32040.0;
        gaps = g_audio_stats.gaps - gaps_before;
        size_t first = 0, frames = played.size() / 2;
        while (first < frames && played[2 * first] == 0) first++;
        int32_t longest = 0, run = 0;
        for (size_t i = first; i < frames; i++) {
            if (played[2 * i] == 0 && played[2 * i + 1] == 0) {
                run++;
            } else {
                if (run > longest) longest = run;
                run = 0;
            }
        }
        EXPECT_GT(frames - first, (size_t)(rate * speed * (seconds - 0.5))) << "the device played too little";
        return longest;
    }
};

TEST(AudioRoad, NoGapsAtAnyDeviceSetting) {
    for (int32_t rate : {32000, 44100, 48000}) {
        for (int32_t samples : {256, 512, 1024, 2048}) {
            double period_ms = samples * 1000.0 / rate;
            // The disk driver's whole-millisecond sleep, a true clock, and a slow one.
            for (double speed : {period_ms / (int)period_ms, 1.0, 0.97}) {
                AudioRoad road{rate, samples, speed, true, {}, nullptr, {}, {}, {}};
                int32_t longest = road.longest_silence(10.0);
                EXPECT_LT(longest, rate * 5 / 1000) << rate << " Hz, " << samples << " samples, speed " << speed;
                EXPECT_EQ(road.gaps, 0u) << rate << " Hz, " << samples << " samples, speed " << speed;
            }
        }
    }
}

TEST(AudioRoad, WithoutThePaceAFastDeviceRunsTheRingDry) {
    // 48 kHz in 512-frame periods, slept as 10 ms: 6.7 % fast.
    AudioRoad road{48000, 512, 512.0 / 480.0, false, {}, nullptr, {}, {}, {}};
    EXPECT_GT(road.longest_silence(10.0), 48000 * 40 / 1000);
    EXPECT_GT(road.gaps, 3u);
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
