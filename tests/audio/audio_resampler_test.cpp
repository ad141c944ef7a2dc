// Output ring, resampler (priming, rate correction, fades) and the host
// sample-voice mixer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/audio/apu.h"
#include "runtime/audio/audio_resampler.h"
#include "runtime/audio/audio_sfx.h"
#include "runtime/audio/dsp.h"
#include "runtime/common/runtime_options.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_settings.h"

namespace {

// Feeds the resampler from a ring that the test fills itself: fill() pushes frames, then pull()
// runs audio_resample() and reports what came out and how far the read index moved. The resampler
// state and the host rate are globals, so restart() sets both before each test. A test therefore
// begins in priming, at a host rate that takes one source frame per output frame.
class ResamplerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_runtime_options.audio_shadow = false;
        aram.assign(65536, 0);
        dsp = dsp_create(aram.data());
        ASSERT_NE(dsp, nullptr);
        restart();
    }
    void restart() {
        dsp_reset(dsp);
        g_audio_resampler = AudioResampler{0.0, -1.0, 1, 0, 0, 0, 0, 0};
        g_host_audio_rate = 32040.0;
    }
    void TearDown() override {
        free(dsp);
        g_host_audio_rate = 32040.0;
    }
    // Appends n frames of a constant value.
    void fill(uint32_t n, int16_t value) {
        // The right channel is the negated left, which lets pull() check the two against each
        // other. The value must stay above -32768, which has no 16-bit negative.
        for (uint32_t i = 0; i < n; i++) dsp_ring_push(dsp, value, static_cast<int16_t>(-value));
    }
    // Pulls n frames and returns the left channel and the frames consumed.
    std::vector<int> pull(int n, uint32_t* consumed = nullptr) {
        // The pattern is equal in both channels, so a frame the resampler leaves unwritten fails
        // the mirror check below.
        std::vector<int16_t> block(2 * n, 0x7777);
        uint32_t before = dsp->ring.read;
        audio_resample(dsp, block.data(), n);
        if (consumed) *consumed = dsp->ring.read - before;
        std::vector<int> left(n);
        for (int i = 0; i < n; i++) {
            left[i] = block[2 * i];
            EXPECT_EQ(block[2 * i + 1], -block[2 * i]) << "frame " << i;
        }
        return left;
    }
    // Skips priming and the fade-in, so a test meets rate correction or an underflow from its
    // first frame. Call it after restart(), which would switch priming back on.
    void start_running(double smoothed) {
        g_audio_resampler.priming = 0;
        g_audio_resampler.fade_in = 0;
        g_audio_resampler.smoothed_fill = smoothed;
    }

    std::vector<uint8_t> aram;
    Dsp* dsp = nullptr;
};

TEST_F(ResamplerTest, PrimedAtTargetFillConsumesOneFrameOfFramesAndFadesIn) {
    // One frame short of the 2,136 that end priming, which is four blocks of 534.
    fill(2135, 6400);
    uint32_t consumed = 99;
    std::vector<int> out = pull(534, &consumed);
    EXPECT_EQ(consumed, 0u) << "still priming below 2,136";
    for (int v : out) ASSERT_EQ(v, 0);

    fill(1, 6400);
    out = pull(534, &consumed);
    EXPECT_EQ(consumed, 534u);
    // At exactly the target fill the ratio is 1 and both rates are equal, so 534 whole steps leave
    // no fraction behind.
    EXPECT_EQ(g_audio_resampler.phase, 0.0);
    EXPECT_EQ(g_audio_resampler.priming, 0);
    EXPECT_EQ(out[0], 0) << "the first fade-in frame is silent";
    // Fade-in frame i has gain i/64. With 6,400 each step is exactly 100, so frame 1 gives 6400 *
    // 1/64 = 100.
    EXPECT_EQ(out[1], 100);
    EXPECT_EQ(out[63], 6300) << "63/64";
    EXPECT_EQ(out[64], 6400) << "first at full level";
    EXPECT_EQ(out[533], 6400);
    EXPECT_EQ(g_audio_resampler.fade_in, 0);
}

struct RatioCase {
    double smoothed;
    int frames;
    uint32_t expected;  // frames consumed at the clamped ratio
};

TEST_F(ResamplerTest, RateCorrectionIsClamped) {
    const RatioCase cases[] = {
        {2400, 2000, 2010},  // 1.0062 clamped to 1.005
        {1800, 1000, 995},   // 0.9921 clamped to 0.995
        {2136, 2000, 2000},
    };
    for (const RatioCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "smoothed fill " << c.smoothed);
        restart();
        // The real fill matches the smoothed one, so smoothing has nothing to pull it towards. It
        // also exceeds what the case consumes, so no underflow disturbs the count.
        fill(static_cast<uint32_t>(c.smoothed), 1000);
        start_running(c.smoothed);
        uint32_t consumed = 0;
        pull(c.frames, &consumed);
        // 2,000 * 1.005 = 2,010 and 1,000 * 0.995 = 995. One frame of slack covers the fraction
        // held in the phase.
        EXPECT_NEAR(consumed, c.expected, 1);
    }
}

TEST_F(ResamplerTest, SourceStepFollowsTheHostRate) {
    g_host_audio_rate = 48000.0;
    fill(4000, 1000);
    start_running(2136);
    uint32_t consumed = 0;
    // The fill of 4,000 pulls the smoothed value up: ratio 1.0022.
    pull(800, &consumed);
    // 800 * 32040 / 48000 = 534 source frames, and the ratio raises that to about 535.2.
    EXPECT_NEAR(consumed, 800 * 32040.0 / 48000.0 * 1.0022, 1.5);
}

TEST_F(ResamplerTest, UnderflowFadesOutAndStaysSilentUntilReprimed) {
    g_host_audio_rate = 44100.0;
    fill(100, 6400);
    start_running(2136);
    std::vector<int> out = pull(735);
    int h = 0;
    while (h < 735 && out[h] == 6400) h++;
    // Each output frame advances about 0.727 source frames (32040 / 44100), so 100 source frames
    // last for roughly 137 outputs.
    EXPECT_GT(h, 100) << "produces what the 100 frames allow";
    EXPECT_LT(h, 140);
    // The fade-out holds the last level and scales it down over 64 frames: 6,300 first, 0 at j =
    // 63.
    for (int j = 0; j < 64 && h + j < 735; j++) ASSERT_EQ(out[h + j], 6400 * (63 - j) / 64) << "fade frame " << j;
    for (int i = h + 64; i < 735; i++) ASSERT_EQ(out[i], 0);
    EXPECT_EQ(g_audio_resampler.priming, 1);

    // Frames left in the ring by the underflow count towards priming, so only the difference is
    // added.
    fill(2135 - dsp_ring_available(dsp), 6400);
    ASSERT_EQ(dsp_ring_available(dsp), 2135u);
    uint32_t consumed = 1;
    out = pull(735, &consumed);
    EXPECT_EQ(consumed, 0u);
    for (int v : out) ASSERT_EQ(v, 0);

    fill(1, 6400);
    out = pull(735, &consumed);
    EXPECT_GT(consumed, 500u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[32], 3200);
    EXPECT_EQ(out[700], 6400);
}

TEST_F(ResamplerTest, FadeOutCarriesAcrossPulls) {
    g_host_audio_rate = 32040.0;
    fill(10, 6400);
    start_running(2136);
    std::vector<int> first = pull(40);  // 9 frames, then 31 fade frames
    int h = 0;
    while (first[h] == 6400) h++;
    EXPECT_EQ(h, 9);
    std::vector<int> second = pull(40);
    // With h = 9 the first pull used 31 of the 64 fade frames, leaving 33. The second pull goes on
    // at 6400 * 32 / 64 = 3,200 and does not restart the fade.
    int fade_left = 64 - (40 - h);
    for (int j = 0; j < fade_left; j++) ASSERT_EQ(second[j], 6400 * (fade_left - 1 - j) / 64) << j;
    for (int j = fade_left; j < 40; j++) ASSERT_EQ(second[j], 0);
    EXPECT_EQ(g_audio_resampler.last_l, 0);
}

TEST_F(ResamplerTest, ReprimeWaitsForTheFadeOut) {
    // Acts as if 6,400 had just been played, because the fade-out starts from the last output and
    // not from the ring. The opposite signs satisfy the check in pull().
    g_audio_resampler.last_l = 6400;
    g_audio_resampler.last_r = -6400;
    audio_resampler_reprime();
    fill(3000, 100);
    std::vector<int> out = pull(32);
    EXPECT_EQ(out[0], 6300) << "the fade-out runs first even with a full ring";
    EXPECT_EQ(g_audio_resampler.priming, 1);
    // Two pulls of 32 make up the 64-frame fade, so this one ends on 0 and the next may leave
    // priming.
    out = pull(32);
    EXPECT_EQ(out[31], 0);
    out = pull(100);
    EXPECT_EQ(g_audio_resampler.priming, 0);
    EXPECT_EQ(out[99], 100);
}

TEST_F(ResamplerTest, RingBoundsAndSnapshots) {
    fill(DSP_RING_FRAMES, 5);
    dsp_ring_push(dsp, 9, 9);  // full: dropped
    EXPECT_EQ(dsp_ring_available(dsp), DSP_RING_FRAMES);
    int16_t l, r;
    // Peek offsets count from the read index, so this is the newest frame. It is still 5, which
    // shows that a full ring drops the new frame and overwrites nothing.
    dsp_ring_peek(dsp, DSP_RING_FRAMES - 1, &l, &r);
    EXPECT_EQ(l, 5);

    dsp_ring_consume(dsp, 8000);
    dsp_ring_consume(dsp, 1000);  // more than pending
    EXPECT_EQ(dsp_ring_available(dsp), 0u);
    fill(10, 7);

    DspRingSnapshot* snap = new DspRingSnapshot;
    dsp_ring_export(dsp, snap);
    uint32_t write = dsp_ring_write_index(dsp);
    // A plain unsigned write minus read would wrap to a huge count here.
    dsp_ring_set_write_index(dsp, dsp->ring.read - 5);
    EXPECT_EQ(dsp_ring_available(dsp), 0u) << "below the read index leaves the ring empty";
    dsp_ring_import(dsp, snap);
    EXPECT_EQ(dsp_ring_write_index(dsp), write);
    EXPECT_EQ(dsp_ring_available(dsp), 10u);
    dsp_ring_import(dsp, nullptr);
    EXPECT_EQ(dsp_ring_write_index(nullptr), 0u);
    delete snap;
}

TEST_F(ResamplerTest, PullWithoutMachineIsSilent) {
    Snes* saved = g_snes;
    g_snes = nullptr;
    // The nonzero pattern proves that silence is written, not merely left in the block.
    std::vector<int16_t> block(2 * 256, 0x5555);
    audio_pull(block.data(), 256, 2);
    for (int16_t v : block) ASSERT_EQ(v, 0);
    std::vector<int16_t> mono(256, 0x5555);
    audio_pull(mono.data(), 256, 1);
    for (int16_t v : mono) ASSERT_EQ(v, 0);
    g_snes = saved;
}

TEST_F(ResamplerTest, PullDrainsTheMachinesRing) {
    Snes* saved = g_snes;
    Snes snes{};
    Apu* apu = static_cast<Apu*>(calloc(1, sizeof(Apu)));
    // The S-DSP is only lent to this APU: TearDown() frees it, so the test frees the APU alone.
    apu->dsp = dsp;
    snes.apu = apu;
    g_snes = &snes;
    fill(2136, 6400);
    std::vector<int16_t> block(2 * 534, 0);
    audio_pull(block.data(), 534, 2);
    EXPECT_EQ(dsp_ring_available(dsp), 2136u - 534u);
    // Frame 100 lies past the 64-frame fade-in, so it has the full level.
    EXPECT_EQ(block[2 * 100], 6400);
    EXPECT_EQ(block[2 * 100 + 1], -6400);
    g_snes = saved;
    free(apu);
}

// Voices and samples live in one global table, cleared around each test. A voice's slot is the
// sample index plus one, and 0 marks a free voice.
class SfxTest : public ::testing::Test {
protected:
    void SetUp() override { memset(&g_sfx_voices, 0, sizeof(g_sfx_voices)); }
    void TearDown() override { memset(&g_sfx_voices, 0, sizeof(g_sfx_voices)); }
};

TEST_F(SfxTest, MixesPlaysToTheEndAndLoops) {
    static const int16_t mono[4] = {1000, 2000, 3000, 4000};
    g_sfx_voices.samples[0] = SfxSample{mono, 4, 32000, 1};
    g_sfx_voices.voices[0] = SfxVoice{1, 0, 50, 0, 0, 0, 0};
    std::vector<int16_t> block(2 * 6, 100);
    audio_sfx_mix(block.data(), 6, 32000, 2);
    // The mix adds to what the block holds: 100 + 1000 * 50 / 100 = 600. After the fourth sample
    // frame only the old 100 remains.
    const int expected[6] = {600, 1100, 1600, 2100, 100, 100};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(block[2 * i], expected[i]) << i;
        EXPECT_EQ(block[2 * i + 1], expected[i]) << i;
    }
    EXPECT_EQ(g_sfx_voices.voices[0].slot, 0) << "cleared at the end";

    // Looping between frames 1 and 3; half speed interpolates.
    g_sfx_voices.voices[1] = SfxVoice{1, 0, 100, 0, 1, 1, 3};
    std::vector<int16_t> looped(2 * 6, 0);
    audio_sfx_mix(looped.data(), 6, 32000, 2);
    // The loop end is exclusive: after frame 2 (3,000) playback jumps back to frame 1 (2,000).
    const int loop_expected[6] = {1000, 2000, 3000, 2000, 3000, 2000};
    for (int i = 0; i < 6; i++) EXPECT_EQ(looped[2 * i], loop_expected[i]) << i;

    // Replaces the looping voice, which would never end by itself. A step of 512 moves half a
    // frame per output, so the second output lies between 1,000 and 2,000.
    g_sfx_voices.voices[1] = SfxVoice{1, 0, 100, 512, 0, 0, 0};
    std::vector<int16_t> slow(2 * 3, 0);
    audio_sfx_mix(slow.data(), 3, 32000, 2);
    EXPECT_EQ(slow[2], 1500);
    EXPECT_EQ(slow[4], 2000);

    audio_sfx_stop_all();
    for (const SfxVoice& v : g_sfx_voices.voices) EXPECT_EQ(v.slot, 0);
}

TEST_F(SfxTest, StereoSampleIntoMonoBlockAndBadArguments) {
    static const int16_t stereo[4] = {1000, 3000, 1000, 3000};
    g_sfx_voices.samples[4] = SfxSample{stereo, 2, 32000, 2};
    g_sfx_voices.voices[3] = SfxVoice{5, 0, 100, 0, 0, 0, 0};
    std::vector<int16_t> block(2, 0);
    audio_sfx_mix(block.data(), 2, 7999, 1);
    EXPECT_EQ(block[0], 0) << "rate out of range";
    audio_sfx_mix(block.data(), 2, 32000, 3);
    EXPECT_EQ(block[0], 0) << "channel count out of range";
    // Both outputs are the average of 1,000 and 3,000. The second would be 0 if the rejected calls
    // above had moved the two-frame sample on.
    audio_sfx_mix(block.data(), 2, 32000, 1);
    EXPECT_EQ(block[0], 2000);
    EXPECT_EQ(block[1], 2000);

    g_sfx_voices.voices[0] = SfxVoice{65, 0, 100, 0, 0, 0, 0};  // no such slot
    // The mix itself frees a voice whose slot number has no table entry.
    audio_sfx_mix(block.data(), 1, 32000, 1);
    EXPECT_EQ(g_sfx_voices.voices[0].slot, 0);
}

}  // namespace
