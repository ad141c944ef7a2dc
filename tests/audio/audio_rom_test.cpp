// Real sound programs through the whole machine: the audio demo ROMs and
// the demo title produce sound in the S-DSP output ring (written to WAV files
// in the test output), and the MSU-1 demo plays a track from a pack the test
// generates. (The S-DSP test ROM's verdict is a row of the sound-CPU verdict
// table.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/audio/apu.h"
#include "runtime/audio/audio_resampler.h"
#include "runtime/audio/dsp.h"
#include "runtime/audio/msu1.h"
#include "runtime/common/runtime_options.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_settings.h"
#include "tests/support/headless_machine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"

namespace {

// 10 s of emulated time. The sanitizer build is several times slower, so
// it listens to the first 5 s only; every check below holds from then on.
#ifdef TESSERA_SANITIZED_BUILD
constexpr int kAudioFrames = 300;
#else
constexpr int kAudioFrames = 600;
#endif
constexpr double kDspRate = 32040.0;

// The pad word is held for frames 10 to 19 (a button press that starts a
// song), 0 otherwise.
std::vector<int16_t> run_and_record(int frames, uint32_t press) {
    std::vector<int16_t> pcm;
    pcm.reserve(static_cast<size_t>(frames) * 2 * 540);
    for (int i = 0; i < frames; i++) {
        headless_run_frames(1, i >= 10 && i < 20 ? press : 0);
        headless_drain_audio(&pcm);
    }
    return pcm;
}

struct SoundMeasure {
    double rms = 0;          // of both channels, full scale 32,768
    int peak = 0;
    double clipped = 0;      // share of samples at the 16-bit limits
    double dominant_hz = 0;  // strongest frequency of the mono mix
    double flatness = 0;     // spectral flatness: near 1 for white noise, near 0 for a tone
    double audible_seconds = 0;
};

void fft(std::vector<std::complex<double>>& a) {
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w(std::cos(-2 * M_PI / len), std::sin(-2 * M_PI / len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk(1);
            for (size_t k = 0; k < len / 2; k++, wk *= w) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Mean power spectrum (Hann window, 8,192 points, half overlap) of the mono
// mix over the frames where the signal is audible.
std::vector<double> power_spectrum(const std::vector<int16_t>& pcm, double rate) {
    constexpr size_t kN = 8192;
    std::vector<double> power(kN / 2, 0.0);
    size_t frames = pcm.size() / 2;
    int windows = 0;
    std::vector<std::complex<double>> buf(kN);
    for (size_t start = 0; start + kN <= frames; start += kN / 2) {
        double energy = 0;
        for (size_t i = 0; i < kN; i++) {
            double m = (pcm[2 * (start + i)] + pcm[2 * (start + i) + 1]) / 2.0;
            energy += m * m;
            double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (kN - 1));
            buf[i] = m * hann;
        }
        if (std::sqrt(energy / kN) < 16) continue;  // a silent stretch says nothing
        fft(buf);
        for (size_t k = 0; k < kN / 2; k++) power[k] += std::norm(buf[k]);
        windows++;
    }
    (void)rate;
    if (windows) for (double& p : power) p /= windows;
    return power;
}

SoundMeasure measure(const std::vector<int16_t>& pcm, double rate) {
    SoundMeasure m;
    double sum = 0;
    size_t clipped = 0;
    for (int16_t s : pcm) {
        sum += double(s) * s;
        m.peak = std::max(m.peak, std::abs(int(s)));
        if (s == 32767 || s == -32768) clipped++;
    }
    if (pcm.empty()) return m;
    m.rms = std::sqrt(sum / pcm.size());
    m.clipped = double(clipped) / pcm.size();
    // Audible time: 10 ms blocks whose RMS is above -60 dB of full scale.
    size_t block = static_cast<size_t>(rate / 100);
    size_t loud = 0;
    for (size_t b = 0; (b + 1) * block * 2 <= pcm.size(); b++) {
        double e = 0;
        for (size_t i = b * block * 2; i < (b + 1) * block * 2; i++) e += double(pcm[i]) * pcm[i];
        if (std::sqrt(e / (block * 2)) > 32.768) loud++;
    }
    m.audible_seconds = loud / 100.0;

    std::vector<double> power = power_spectrum(pcm, rate);
    double bin_hz = rate / (2.0 * power.size());
    size_t lo = static_cast<size_t>(40 / bin_hz), hi = static_cast<size_t>(12000 / bin_hz);
    size_t best = lo;
    double log_sum = 0, lin_sum = 0;
    for (size_t k = lo; k < hi && k < power.size(); k++) {
        if (power[k] > power[best]) best = k;
        log_sum += std::log(power[k] + 1e-9);
        lin_sum += power[k];
    }
    size_t count = hi - lo;
    if (lin_sum > 0) m.flatness = std::exp(log_sum / count) / (lin_sum / count);
    // Parabolic interpolation between the neighbouring bins.
    double a = std::log(power[best - 1] + 1e-9), b = std::log(power[best] + 1e-9),
           c = std::log(power[best + 1] + 1e-9);
    double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
    m.dominant_hz = (best + shift) * bin_hz;
    return m;
}

std::string describe(const SoundMeasure& m) {
    char text[200];
    snprintf(text, sizeof text, "RMS %.0f, peak %d, clipped %.4f%%, dominant %.1f Hz, flatness %.3f, audible %.2f s",
             m.rms, m.peak, m.clipped * 100, m.dominant_hz, m.flatness, m.audible_seconds);
    return text;
}

enum class Character { kMusic, kTone, kNoise };

struct SoundCase {
    const char* name;
    const char* rom;  // below the test-ROM folder; null for the demo title
    Character character;
    double tone_hz;   // expected dominant frequency of a tone
    uint32_t press;   // pad word of the button press that starts the sound
};

constexpr uint32_t kButtonA = 1u << 8;

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class AudioRomTest : public ::testing::TestWithParam<SoundCase> {};

TEST_P(AudioRomTest, ProducesSound) {
    const SoundCase& c = GetParam();
    std::string path = c.rom ? headless_rom_path(c.rom) : headless_demo_rom_path();
    if (path.empty()) GTEST_SKIP() << "ROM not found: " << (c.rom ? c.rom : TESSERA_DEMO_ROM);
    std::string why;
    ASSERT_TRUE(headless_boot(path, &why)) << why;
    std::vector<int16_t> pcm = run_and_record(kAudioFrames, c.press);

    std::string wav = wav_output_path((std::string("audio_rom_") + c.name + ".wav").c_str());
    ASSERT_TRUE(wav_write_pcm16(wav.c_str(), pcm.data(), static_cast<uint32_t>(pcm.size() / 2), 2,
                                static_cast<uint32_t>(kDspRate), &why))
        << why;
    SoundMeasure m = measure(pcm, kDspRate);
    RecordProperty("measure", describe(m));
    printf("[ sound    ] %s: %s (%s)\n", c.name, describe(m).c_str(), wav.c_str());

    double seconds = kAudioFrames * 534 / kDspRate;
    // One S-DSP frame per 32 APU cycles and at least 17,088 APU cycles per
    // video frame (more when start-up DMA makes a frame's CPU time run long).
    uint64_t apu_cycles = g_snes->apu->apu_cycle;
    EXPECT_GE(apu_cycles, kAudioFrames * 17088ull);
    EXPECT_NEAR(double(pcm.size() / 2), double(apu_cycles / 32), 1.0);
    EXPECT_GT(m.rms, 100) << "not silent";
    EXPECT_GE(m.audible_seconds, 0.5 * seconds) << describe(m);
    EXPECT_LT(m.clipped, 0.01) << "not constantly clipped";
    if (c.character == Character::kTone) {
        EXPECT_NEAR(m.dominant_hz, c.tone_hz, c.tone_hz * 0.02) << describe(m);
        EXPECT_LT(m.flatness, 0.05) << "a tone, not noise: " << describe(m);
    }
    if (c.character == Character::kNoise) {
        EXPECT_GT(m.flatness, 0.3) << "noise: " << describe(m);
    }
}

const SoundCase kSoundCases[] = {
    {"lumen_drift", nullptr, Character::kTone, 500.6, 0},  // pitch $0400, 16-sample loop
    {"Axel_F", "peterlemon/audio-demos/Axel-F.sfc", Character::kMusic, 0, 0},
    {"FFVIIPrelude", "peterlemon/audio-demos/FFVIIPrelude.sfc", Character::kMusic, 0, 0},
    {"ItaloTest", "peterlemon/audio-demos/ItaloTest.sfc", Character::kMusic, 0, 0},
    {"PitchMod", "peterlemon/audio-demos/PitchMod.sfc", Character::kMusic, 0, 0},
    // A looped recorded sample at pitch $1000: steady, but several partials.
    {"PlayBRRSample", "peterlemon/audio-demos/PlayBRRSample.sfc", Character::kMusic, 0, 0},
    // The noise generator swept through its rates, over and over.
    {"PlayNoise", "peterlemon/audio-demos/PlayNoise.sfc", Character::kNoise, 0, 0},
    {"PlayTwoSong", "peterlemon/audio-demos/PlayTwoSong.sfc", Character::kMusic, 0, kButtonA},  // A: song 1
    {"SpeechSynth", "peterlemon/audio-demos/SpeechSynth.sfc", Character::kMusic, 0, 0},
    {"Twinkle", "peterlemon/audio-demos/Twinkle.sfc", Character::kMusic, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Demos, AudioRomTest, ::testing::ValuesIn(kSoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// MSU-1: a pack beside the ROM path, one track of a 1 kHz tone.
std::vector<uint8_t> msu1_tone_track(double hz, int frames, int amplitude) {
    std::vector<uint8_t> bytes = {'M', 'S', 'U', '1', 0, 0, 0, 0};  // loop point 0
    for (int k = 0; k < frames; k++) {
        int16_t v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * k / 44100.0)));
        for (int channel = 0; channel < 2; channel++) {
            bytes.push_back(static_cast<uint8_t>(v));
            bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        }
    }
    return bytes;
}

TEST(AudioRomMsu1, AudioDemoPlaysAGeneratedTrack) {
    std::string path = headless_rom_path("peterlemon/msu1/AUDIO.sfc");
    if (path.empty()) GTEST_SKIP() << "ROM not found: peterlemon/msu1/AUDIO.sfc";
    TempDir temp;
    // The demo selects track 0 with repeat; 1 s of tone loops.
    std::vector<uint8_t> track = msu1_tone_track(1000.0, 44100, 8000);
    FILE* f = fopen(temp.file("AUDIO-0.pcm").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(track.data(), 1, track.size(), f), track.size());
    fclose(f);

    g_host_audio_rate = 44100.0;
    audio_resampler_reprime();
    std::string why;
    ASSERT_TRUE(headless_boot(path, &why)) << why;
    g_runtime_options.msu1 = "auto";
    testing::internal::CaptureStdout();
    Msu1* msu = &g_snes->msu1;
    msu1_init(msu);
    std::string said = testing::internal::GetCapturedStdout();
    msu1_set_rom_path(msu, temp.file("AUDIO.sfc").c_str());  // the pack is named from the ROM path
    EXPECT_NE(said.find("[MSU-1] enabled"), std::string::npos) << said;
    EXPECT_TRUE(msu1_active(msu));

    // The host's callback pulls 735-frame blocks at 44,100 Hz.
    std::vector<int16_t> mixed, block(2 * 735);
    for (int i = 0; i < kAudioFrames; i++) {
        headless_run_frames(1);
        audio_pull(block.data(), 735, 2);
        mixed.insert(mixed.end(), block.begin(), block.end());
    }
    EXPECT_EQ(msu->track, 0);
    EXPECT_TRUE(msu->playing) << "repeat keeps the 1 s track going";
    g_runtime_options.msu1.clear();
    msu1_init(msu);
    g_host_audio_rate = 32040.0;
    audio_resampler_reprime();

    std::string wav = wav_output_path("audio_rom_msu1_AUDIO.wav");
    ASSERT_TRUE(wav_write_pcm16(wav.c_str(), mixed.data(), static_cast<uint32_t>(mixed.size() / 2), 2, 44100, &why))
        << why;
    SoundMeasure m = measure(mixed, 44100.0);
    RecordProperty("measure", describe(m));
    printf("[ sound    ] msu1 AUDIO: %s (%s)\n", describe(m).c_str(), wav.c_str());
    EXPECT_NEAR(m.dominant_hz, 1000.0, 10.0) << describe(m);
    EXPECT_GT(m.rms, 2000) << "the tone at full volume has an RMS of about 5,657";
    EXPECT_GE(m.audible_seconds, 0.5 * kAudioFrames / 60.0);
    EXPECT_LT(m.clipped, 0.01);
}

}  // namespace
