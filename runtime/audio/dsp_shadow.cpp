// Shadow mixer: float re-mix, envelope comparison and the activation logic.
#include "runtime/audio/dsp_shadow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/audio/dsp.h"
#include "runtime/common/runtime_options.h"

DspShadowMixer* dsp_shadow_create() {
    if (!g_runtime_options.audio_shadow) return nullptr;
    DspShadowMixer* m = static_cast<DspShadowMixer*>(calloc(1, sizeof(DspShadowMixer)));
    if (!m) return nullptr;
    dsp_shadow_reset(m);
    m->armed = 1;
    fprintf(stderr, "[audio] SNES S-DSP shadow mixer ARMED (verified-enhancement; reverts to hardware mix on divergence)\n");
    return m;
}

// Gain starts at 1 because 0 would mute the shadow, and required_run at 1 because doubling a 0 in
// dsp_shadow_decide would leave it at 0.
void dsp_shadow_reset(DspShadowMixer* m) {
    memset(m, 0, sizeof(*m));
    m->gain = 1.0f;
    m->required_run = 1;
}

// The sample comes out at half scale, like the one from dsp_interpolate, so the voice volumes
// divide by 64 just as the shift by 6 in dsp_voices_mix does. The sums stay unclamped here;
// dsp_shadow_process limits them.
void dsp_shadow_mix(const DspShadowMixer* m, const Dsp* dsp, double* out_l, double* out_r) {
    double sum_l = 0, sum_r = 0;
    for (const DspVoice& voice : dsp->voices) {
        double v;
        if (voice.noise) {
            v = dsp->noise_lfsr;
        } else {
            // Half a Catmull-Rom spline through a, b, c, c, between b and c.
            const int16_t* w = &voice.window[voice.position >> 12];
            // The top four bits of position pick the window entry and the next eight are the
            // fraction: 0x1800 gives entry 1 and t = 0.5. With a, b and c all 1000, v is 500.
            double t = ((voice.position >> 4) & 255) / 256.0;
            double a = w[1], b = w[2], c = w[3];
            v = 0.25 * (2 * b + (c - a) * t + (2 * a - 5 * b + 3 * c) * t * t + (3 * b - a - 2 * c) * t * t * t);
        }
        double signal = v * voice.env_level / 2048.0;
        sum_l += signal * voice.vol_l / 64.0;
        sum_r += signal * voice.vol_r / 64.0;
    }
    *out_l = dsp->main_vol_l / 128.0 * m->gain * sum_l;
    *out_r = dsp->main_vol_r / 128.0 * m->gain * sum_r;
}

static double dsp_shadow_pearson(const float (*x)[2], const float (*y)[2], int channel, int count) {
    double mx = 0, my = 0;
    for (int i = 0; i < count; i++) {
        mx += x[i][channel];
        my += y[i][channel];
    }
    mx /= count;
    my /= count;
    double sxy = 0, sxx = 0, syy = 0;
    for (int i = 0; i < count; i++) {
        double dx = x[i][channel] - mx, dy = y[i][channel] - my;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    // A flat series has no correlation and would divide by almost zero; the caller leaves out a
    // channel that returns NAN.
    if (sxx <= 1e-12 || syy <= 1e-12) return NAN;
    return sxy / std::sqrt(sxx * syy);
}

// The averages close 0.75% of the gap to the current level per frame. Every 64th frame stores
// them, and 1024 stored points make a window. The two results are written only when it returns
// true.
bool dsp_shadow_compare(DspShadowMixer* m, float canon_l, float canon_r, float shadow_l, float shadow_r,
                        float* correlation, float* ratio) {
    m->avg_canon_l += 0.0075f * (std::fabs(canon_l) - m->avg_canon_l);
    m->avg_canon_r += 0.0075f * (std::fabs(canon_r) - m->avg_canon_r);
    m->avg_shadow_l += 0.0075f * (std::fabs(shadow_l) - m->avg_shadow_l);
    m->avg_shadow_r += 0.0075f * (std::fabs(shadow_r) - m->avg_shadow_r);
    if (++m->block_count < 64) return false;
    m->block_count = 0;
    m->history_canon[m->history_count][0] = m->avg_canon_l;
    m->history_canon[m->history_count][1] = m->avg_canon_r;
    m->history_shadow[m->history_count][0] = m->avg_shadow_l;
    m->history_shadow[m->history_count][1] = m->avg_shadow_r;
    if (++m->history_count < kDspShadowHistory) return false;

    const int n = kDspShadowHistory;
    double mean[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; i++) {
        mean[0] += m->history_canon[i][0];
        mean[1] += m->history_canon[i][1];
        mean[2] += m->history_shadow[i][0];
        mean[3] += m->history_shadow[i][1];
    }
    for (double& v : mean) v /= n;
    double canon_level = (mean[0] + mean[1]) / 2;
    // Below about 65 on the 16-bit scale the exact mix is too quiet to judge, and silence would
    // make the ratio divide by 0. The window is dropped, neither good nor bad.
    if (canon_level < 0.002) {
        m->history_count = 0;
        return false;
    }
    *ratio = static_cast<float>(((mean[2] + mean[3]) / 2) / canon_level);

    double canon_ss = 0;
    for (int i = 0; i < n; i++) {
        double dl = m->history_canon[i][0] - mean[0], dr = m->history_canon[i][1] - mean[1];
        canon_ss += dl * dl + dr * dr;
    }
    double best = 0;
    // A steady exact envelope has no shape to match, so the level ratio alone decides.
    if (canon_ss / n <= 1e-10) {
        best = 1;
    } else {
        bool any = false;
        const int kMaxLag = 56, kPairs = n - kMaxLag;
        // Pairs the exact mix with shadow points up to 56 places earlier and keeps the best match,
        // so a lag between the two does not pass for divergence. The 968 pairs end at index 1023
        // at lag 0, inside the history.
        for (int lag = 0; lag <= kMaxLag; lag += 2) {
            double sum = 0;
            int counted = 0;
            for (int ch = 0; ch < 2; ch++) {
                double r = dsp_shadow_pearson(&m->history_shadow[kMaxLag - lag], &m->history_canon[kMaxLag], ch, kPairs);
                if (std::isnan(r)) continue;
                sum += r;
                counted++;
            }
            if (!counted) continue;
            double value = sum / counted;
            // The first value is taken even when negative; compared with the initial 0 it would be
            // lost.
            if (!any || value > best) best = value;
            any = true;
        }
        if (!any) best = 0;
    }
    *correlation = static_cast<float>(best);
    m->history_count = 0;
    return true;
}

static bool dsp_shadow_good_ratio(float f) { return f >= 0.55f && f <= 1.6f; }

// Offers a window's ratio to the one-time gain calibration; true when the
// window was used for it.
static bool dsp_shadow_calibrate(DspShadowMixer* m, float g, float f) {
    // Takes only well-correlated windows whose level is clearly off, yet within a factor of five,
    // and six at most.
    if (m->calibrated || g < 0.7f || (f >= 0.85f && f <= 1.15f) || f < 0.2f || f > 5.0f || m->cal_count >= 6)
        return false;
    m->cal_ratio[m->cal_count % 3] = f;
    m->cal_count++;
    if (m->cal_count >= 3) {
        float r = (m->cal_ratio[0] + m->cal_ratio[1] + m->cal_ratio[2]) / 3;
        bool steady = true;
        // Ratios 0.50, 0.52 and 0.48 have the mean 0.50 and lie within 0.05 of it, so a gain of 1
        // becomes 2. If they scatter, the next window replaces the oldest ratio.
        for (float x : m->cal_ratio) steady = steady && std::fabs(x - r) <= 0.1f * r;
        if (steady) {
            float gain = m->gain / r;
            m->gain = gain < 0.25f ? 0.25f : (gain > 4.0f ? 4.0f : gain);
            m->calibrated = 1;
            m->strikes = 0;
        }
    }
    return true;
}

int dsp_shadow_decide(DspShadowMixer* m, float canon_l, float canon_r, float shadow_l, float shadow_r) {
    float g = 0, f = 0;
    if (!dsp_shadow_compare(m, canon_l, canon_r, shadow_l, shadow_r, &g, &f)) return 0;
    m->last_correlation = g;
    m->last_ratio = f;
    // A calibration window returns 0 too, so a level that may yet be corrected adds no strike.
    if (dsp_shadow_calibrate(m, g, f)) return 0;

    bool good = g >= 0.5f && dsp_shadow_good_ratio(f);
    // A good window takes back one strike: bad, bad, good, bad, bad counts 1, 2, 1, 2, 3 and
    // switches the shadow off.
    if (m->active) {
        if (good) {
            if (m->strikes > 0) m->strikes--;
        } else if (++m->strikes >= 3) {
            snprintf(m->pending_message, sizeof(m->pending_message),
                     "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)", g, f);
            m->active = 0;
            m->good_run = 0;
            m->strikes = 0;
            m->degrades++;
            // Each drop-out doubles the unbroken run of good windows needed to return: 2, 4, 8,
            // then 16 at most.
            m->required_run = m->required_run * 2 > 16 ? 16 : m->required_run * 2;
        }
    } else if (good) {
        if (++m->good_run >= m->required_run) {
            m->active = 1;
            m->strikes = 0;
        }
    } else {
        m->good_run = 0;
    }
    m->last_weak = (g < 0.5f && dsp_shadow_good_ratio(f)) ? 1 : 0;
    return good ? 1 : 2;
}

void dsp_shadow_process(DspShadowMixer* m, const Dsp* dsp, int canon_l, int canon_r, int* out_l, int* out_r) {
    *out_l = canon_l;
    *out_r = canon_r;
    double shadow_l, shadow_r;
    dsp_shadow_mix(m, dsp, &shadow_l, &shadow_r);
    // The thresholds in dsp_shadow_compare assume a full scale of 1. Deciding before the output is
    // chosen makes a switch take effect on this very frame.
    dsp_shadow_decide(m, canon_l / 32768.0f, canon_r / 32768.0f, static_cast<float>(shadow_l / 32768.0),
                      static_cast<float>(shadow_r / 32768.0));
    if (m->pending_message[0]) {
        fprintf(stderr, "[audio] SNES S-DSP shadow DEGRADED: %s\n", m->pending_message);
        m->pending_message[0] = 0;
    }
    if (m->active) {
        *out_l = static_cast<int>(std::fmin(std::fmax(shadow_l, -32768.0), 32767.0));
        *out_r = static_cast<int>(std::fmin(std::fmax(shadow_r, -32768.0), 32767.0));
    }
}
