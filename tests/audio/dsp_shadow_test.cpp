// Shadow mixer: switch, window comparison and the calibration, activation
// and degradation decisions, driven with synthetic loudness series.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "runtime/audio/dsp.h"
#include "runtime/audio/dsp_shadow.h"
#include "runtime/common/runtime_options.h"

namespace {

// Windows of loudness go through dsp_shadow_decide, and the code from the last frame of a window
// is checked: 0 for no decision, 1 for a good window, 2 for a bad one. The count must equal the
// number of calls the mixer needs for a decision, or feed_window fails early or returns 0.
// Strikes, good runs and gain carry over between windows, so the order of feed_window calls
// matters.
constexpr int kWindowFrames = 65536;

// Loudness envelopes over the frame number, in 0..1.
using Envelope = std::function<double(int)>;

// The period of 8,192 frames fits eight times into a window, so successive windows see the same
// curve between 0.1 and 0.5.
double swell(int t) { return 0.3 + 0.2 * std::sin(2 * M_PI * t / 8192.0); }

// Piecewise-constant pseudo-random loudness, unrelated to swell.
double scatter(int t) {
    // Unsigned arithmetic wraps, so a block of 512 frames gets the same level on each run. The
    // levels span about the same range as swell; mainly the shape differs.
    uint32_t x = static_cast<uint32_t>(t / 512) * 2654435761u + 12345u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return 0.1 + 0.4 * (x % 1000) / 1000.0;
}

class ShadowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Zeroing first gives a known value to fields the reset may leave alone. armed is set by
        // hand because this mixer does not come from dsp_shadow_create.
        memset(&mixer, 0, sizeof(mixer));
        dsp_shadow_reset(&mixer);
        mixer.armed = 1;
    }
    // One window of frames; returns the decision of its last frame and
    // checks that the frames before decided nothing.
    int feed_window(const Envelope& canon, const Envelope& shadow) {
        int result = 0;
        for (int i = 0; i < kWindowFrames; i++) {
            // The counter lives in the fixture and runs on across windows, so envelopes continue
            // without a jump.
            int t = frame++;
            // The alternating sign keeps the signal centred near zero while its magnitude follows
            // the envelope.
            float sign = (t & 1) ? 1.0f : -1.0f;
            float c = static_cast<float>(canon(t)) * sign, s = static_cast<float>(shadow(t)) * sign;
            result = dsp_shadow_decide(&mixer, c, c * 0.9f, s, s * 0.9f);
            if (i < kWindowFrames - 1 && result != 0) {
                ADD_FAILURE() << "decision before the window completed, frame " << i;
                // No decision has this value, so the caller's comparison fails as well.
                return -1;
            }
        }
        return result;
    }

    DspShadowMixer mixer;
    int frame = 0;
};

TEST(ShadowSwitch, CreatedOnlyWhenTheSwitchAsksForIt) {
    for (bool armed : {false, true}) {
        SCOPED_TRACE(armed ? "on" : "off");
        g_runtime_options.audio_shadow = armed;
        testing::internal::CaptureStderr();
        DspShadowMixer* m = dsp_shadow_create();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(m != nullptr, armed);
        if (m) {
            EXPECT_EQ(m->armed, 1u);
            EXPECT_EQ(m->gain, 1.0f);
            EXPECT_EQ(m->required_run, 1u);
            EXPECT_NE(err.find("[audio] SNES S-DSP shadow mixer ARMED"), std::string::npos);
        } else {
            EXPECT_EQ(err, "");
        }
        free(m);
    }
    // The options are global to the process. The checks above are non-fatal, so this line is
    // reached and later tests find the switch off.
    g_runtime_options.audio_shadow = false;
}

TEST_F(ShadowTest, MatchingEnvelopesActivateAfterOneWindow) {
    EXPECT_EQ(feed_window(swell, swell), 1);
    EXPECT_EQ(mixer.active, 1);
    EXPECT_NEAR(mixer.last_correlation, 1.0, 1e-3);
    EXPECT_NEAR(mixer.last_ratio, 1.0, 1e-3);
}

TEST_F(ShadowTest, SteadyLevelCountsAsCorrelated) {
    auto flat = [](int) { return 0.25; };
    // In the first window the averages rise from 0 and then stay flat over
    // the compared entries: no lag can be measured, so the window is bad.
    EXPECT_EQ(feed_window(flat, flat), 2);
    EXPECT_EQ(mixer.last_correlation, 0.0f);
    // The averages have settled by now, and two level curves without variation count as a
    // correlation of exactly 1.
    EXPECT_EQ(feed_window(flat, flat), 1);
    EXPECT_EQ(mixer.last_correlation, 1.0f);
}

TEST_F(ShadowTest, SilentWindowDecidesNothing) {
    auto quiet = [](int) { return 0.001; };
    EXPECT_EQ(feed_window(quiet, swell), 0);
    EXPECT_EQ(mixer.active, 0);
    EXPECT_EQ(mixer.history_count, 0u) << "history emptied";

    ASSERT_EQ(feed_window(swell, swell), 1);
    // Starting from one strike shows both errors: a silent window may neither add a strike nor
    // take one back.
    mixer.strikes = 1;
    EXPECT_EQ(feed_window(quiet, scatter), 0);
    EXPECT_EQ(mixer.active, 1);
    EXPECT_EQ(mixer.strikes, 1u);
}

// Strikes run 1, 2, back to 1 after the good window, then 2 and 3. The third switches the mixer
// off and raises the needed run from 1 to 2.
TEST_F(ShadowTest, ThreeBadWindowsDegradeAndDoubleTheRunNeeded) {
    ASSERT_EQ(feed_window(swell, swell), 1);
    auto too_quiet = [](int t) { return 0.1 * swell(t); };  // ratio 0.1: bad, not a calibration
    EXPECT_EQ(feed_window(swell, too_quiet), 2);
    EXPECT_EQ(feed_window(swell, too_quiet), 2);
    EXPECT_EQ(mixer.active, 1) << "two strikes";
    EXPECT_EQ(feed_window(swell, swell), 1);
    EXPECT_EQ(mixer.strikes, 1u) << "a good window takes one back";
    EXPECT_EQ(feed_window(swell, too_quiet), 2);
    EXPECT_EQ(feed_window(swell, too_quiet), 2);
    EXPECT_EQ(mixer.active, 0);
    EXPECT_EQ(mixer.degrades, 1u);
    EXPECT_EQ(mixer.required_run, 2u);
    EXPECT_NE(std::string(mixer.pending_message).find("level ratio 0.10"), std::string::npos) << mixer.pending_message;

    EXPECT_EQ(feed_window(swell, swell), 1);
    EXPECT_EQ(mixer.active, 0) << "one good window is not enough now";
    // A bad window empties the run, so the two good windows that reactivate the mixer must follow
    // each other directly.
    EXPECT_EQ(feed_window(swell, too_quiet), 2);
    EXPECT_EQ(mixer.good_run, 0u);
    EXPECT_EQ(feed_window(swell, swell), 1);
    EXPECT_EQ(feed_window(swell, swell), 1);
    EXPECT_EQ(mixer.active, 1);
}

// With two strikes preset, one bad window is the third; doubling would give 32, but the limit
// holds at 16.
TEST_F(ShadowTest, RunNeededStopsAtSixteen) {
    mixer.required_run = 16;
    mixer.active = 1;
    mixer.strikes = 2;
    auto too_loud = [](int t) { return 9 * swell(t); };
    EXPECT_EQ(feed_window(swell, too_loud), 2);
    EXPECT_EQ(mixer.required_run, 16u);
}

// The shape matches and the ratio is 0.5, so after three such windows the gain becomes 1 / 0.5 =
// 2.
TEST_F(ShadowTest, HalfLevelShadowCalibratesTheGain) {
    auto half = [](int t) { return 0.5 * swell(t); };
    for (int w = 0; w < 3; w++) {
        SCOPED_TRACE(w);
        EXPECT_EQ(feed_window(swell, half), 0) << "calibration windows decide nothing else";
        EXPECT_EQ(mixer.active, 0);
    }
    EXPECT_EQ(mixer.calibrated, 1);
    EXPECT_NEAR(mixer.gain, 2.0f, 1e-3);
    // The mix now applies the gain, so its level matches.
    EXPECT_EQ(feed_window(swell, swell), 1);
    EXPECT_EQ(mixer.active, 1);
}

TEST_F(ShadowTest, UnrelatedEnvelopeIsWeakAndBad) {
    EXPECT_EQ(feed_window(swell, scatter), 2);
    EXPECT_LT(mixer.last_correlation, 0.5f);
    EXPECT_EQ(mixer.last_weak, 1);
    EXPECT_EQ(mixer.active, 0);
    EXPECT_EQ(mixer.calibrated, 0);
}

// The shift is 1280 / 8192 of a period, about 56 degrees. Compared without a lag, the curves would
// correlate at only about 0.56.
TEST_F(ShadowTest, LagOfTheShadowIsFound) {
    // A shadow envelope 20 history entries (1,280 frames) ahead of the canon.
    auto ahead = [](int t) { return swell(t + 1280); };
    EXPECT_EQ(feed_window(swell, ahead), 1);
    EXPECT_GT(mixer.last_correlation, 0.99f);
}

TEST_F(ShadowTest, ProcessReportsDegradationAndSwitchesOutput) {
    Dsp* dsp = static_cast<Dsp*>(calloc(1, sizeof(Dsp)));
    dsp->main_vol_l = dsp->main_vol_r = 64;
    dsp->voices[0].vol_l = dsp->voices[0].vol_r = 64;
    dsp->voices[0].env_level = 2048;
    for (int16_t& w : dsp->voices[0].window) w = 1000;
    int l = 0, r = 0;
    // Stands for the reason a degrading decision leaves behind; dsp_shadow_process prints it once
    // and clears it.
    snprintf(mixer.pending_message, sizeof(mixer.pending_message), "why");
    testing::internal::CaptureStderr();
    dsp_shadow_process(&mixer, dsp, 123, -123, &l, &r);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[audio] SNES S-DSP shadow DEGRADED: why\n");
    EXPECT_EQ(mixer.pending_message[0], 0);
    EXPECT_EQ(l, 123) << "inactive: canon output";
    EXPECT_EQ(r, -123);

    mixer.active = 1;
    // The canon's right side is negative, so 250 on both sides shows that the voices replaced it
    // rather than being added.
    dsp_shadow_process(&mixer, dsp, 123, -123, &l, &r);
    EXPECT_EQ(l, 250) << "half-scale 500 at full envelope and voice volume, main volume halves it";
    EXPECT_EQ(r, 250);
    free(dsp);
}

}  // namespace
