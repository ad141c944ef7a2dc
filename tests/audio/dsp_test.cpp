// S-DSP: BRR decoding, envelopes, key handling, ENDX, echo, FLG, noise,
// the save chunk and a listenable tone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/audio/dsp.h"
#include "runtime/audio/dsp_gaussian_table.h"
#include "runtime/common/runtime_options.h"
#include "runtime/common/state_stream.h"
#include "tests/support/wav_writer.h"

namespace {

// The tests lay out samples and a directory in a 64 KiB memory image, program the unit through
// register writes, step it one frame at a time and then inspect voices, memory or the output ring.
// The directory page is set through register 0x5D, which takes the high byte, so this address must
// be a multiple of 256.
constexpr uint16_t kDir = 0x0200;    // DIR = $02
constexpr uint16_t kSample = 0x1000;

class DspTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_runtime_options.audio_shadow = false;
        aram.assign(65536, 0);
        // The unit works on this buffer directly, so the vector must not reallocate while dsp is
        // alive.
        dsp = dsp_create(aram.data());
        ASSERT_NE(dsp, nullptr);
        dsp_reset(dsp);
    }
    // Releases the unit alone; the vector owns the memory image. If creation failed, free receives
    // null, which is harmless.
    void TearDown() override { free(dsp); }

    void write(uint8_t reg, uint8_t value) { dsp_write_register(dsp, reg, value); }
    void run(int frames) {
        for (int i = 0; i < frames; i++) dsp_sample(dsp);
    }
    // Directory entry srcn -> (start, loop).
    void set_directory(uint8_t srcn, uint16_t start, uint16_t loop) {
        // An entry takes four bytes, both addresses low byte first: srcn 3 lies at 0x0200 + 12 =
        // 0x020C.
        uint16_t e = static_cast<uint16_t>(kDir + srcn * 4);
        aram[e] = start & 0xFF;
        aram[e + 1] = start >> 8;
        aram[e + 2] = loop & 0xFF;
        aram[e + 3] = loop >> 8;
    }
    // One 9-byte block whose 16 nibbles repeat the 8-byte pattern.
    void put_block(uint16_t at, uint8_t header, const uint8_t data[8]) {
        aram[at] = header;
        for (int i = 0; i < 8; i++) aram[at + 1 + i] = data[i];
    }
    // Voice 0 plays a looping one-block sample at full direct GAIN, echo
    // and main volumes open, unmuted, echo writes on.
    void start_looping_voice(const uint8_t data[8], uint16_t pitch) {
        put_block(kSample, 0xC3, data);  // shift 12, filter 0, END+LOOP
        set_directory(0, kSample, kSample);
        write(0x5D, kDir >> 8);
        write(0x00, 0x7F);
        write(0x01, 0x7F);
        write(0x02, pitch & 0xFF);
        write(0x03, pitch >> 8);
        write(0x04, 0);
        write(0x05, 0x00);  // GAIN selected
        write(0x07, 0x7F);  // direct, level 2032
        write(0x0C, 0x7F);
        write(0x1C, 0x7F);
        // Clears soft reset, mute and the echo write lock. This has to be in effect before samples
        // run, because a key-on handled during soft reset is lost.
        write(0x6C, 0x00);
        write(0x4C, 0x01);
    }
    std::vector<DspFrame> drain() {
        std::vector<DspFrame> out;
        uint32_t n = dsp_ring_available(dsp);
        for (uint32_t i = 0; i < n; i++) {
            int16_t l, r;
            // Peeking counts from the oldest unread frame and does not advance, so the frames are
            // consumed together after the loop.
            dsp_ring_peek(dsp, i, &l, &r);
            out.push_back({l, r});
        }
        dsp_ring_consume(dsp, n);
        return out;
    }

    std::vector<uint8_t> aram;
    Dsp* dsp = nullptr;
};

// Four weights belong to one interpolation phase. Their sum must stay within 2,047 to 2,049, close
// to 2,048, or a constant sample would change level with the phase.
TEST(DspGaussianTable, EndsAndPhaseSums) {
    EXPECT_EQ(g_dsp_gaussian_table[0], 0);
    EXPECT_EQ(g_dsp_gaussian_table[15], 0);
    EXPECT_EQ(g_dsp_gaussian_table[16], 1);
    EXPECT_EQ(g_dsp_gaussian_table[511], 1305);
    for (int i = 0; i < 256; i++) {
        int sum = g_dsp_gaussian_table[i] + g_dsp_gaussian_table[255 - i] + g_dsp_gaussian_table[256 + i] +
                  g_dsp_gaussian_table[511 - i];
        EXPECT_GE(sum, 0x7FF) << "phase " << i;
        EXPECT_LE(sum, 0x801) << "phase " << i;
    }
}

// byte holds the first two samples, high nibble first. p1 is the newest earlier sample and p2 the
// one before it.
struct BrrCase {
    const char* name;
    uint8_t header;
    uint8_t byte;
    int16_t p1, p2;
    int16_t first, second;
};

TEST_F(DspTest, BrrDecodesEveryFilterAndShift) {
    // In the first case nibble 7 gives 7 * 4096 / 2 = 14336, and nibble 8 counts as -8 and gives
    // -16384. Filter 1 takes 15/16 of p1: 1600 becomes 1500, then 1406. In the wrap case 14336 +
    // 15359 = 29695 exceeds 15 bits and becomes 29695 - 32768 = -3073. In the clamp case the sum
    // of 59836 is first limited to 32767, which then wraps to -1.
    const BrrCase cases[] = {
        {"filter0 shift12", 0xC0, 0x78, 0, 0, 14336, -16384},
        {"filter0 shift0 halves", 0x00, 0x1F, 0, 0, 0, -1},
        {"shift13", 0xD0, 0x7F, 0, 0, 0, -2048},
        {"shift14", 0xE0, 0x7F, 0, 0, 0, -2048},
        {"shift15", 0xF0, 0x1F, 0, 0, 0, -2048},
        {"filter1", 0x04, 0x00, 1600, 0, 1500, 1406},
        {"filter2", 0x08, 0x00, 1000, 500, 1437, 1801},
        {"filter3", 0x0C, 0x00, 1000, 500, 1389, 1682},
        {"wraps to 15 bits", 0xC4, 0x70, 16383, 0, -3073, -2881},
        {"clamps before the wrap", 0xC8, 0x70, 16000, -16000, -1, -15002},
    };
    for (const BrrCase& c : cases) {
        SCOPED_TRACE(c.name);
        DspVoice* v = &dsp->voices[0];
        memset(v, 0, sizeof(*v));
        aram[kSample] = c.header;
        aram[kSample + 1] = c.byte;
        // The rest of the block is zero, so later samples come from the filter alone.
        memset(&aram[kSample + 2], 0, 7);
        v->brr_address = kSample;
        v->filter_p1 = c.p1;
        v->filter_p2 = c.p2;
        dsp_brr_decode(dsp, 0);
        // Entries 0 to 2 hold samples carried over from the previous block; the 16 new ones fill 3
        // to 18.
        EXPECT_EQ(v->window[3], c.first);
        EXPECT_EQ(v->window[4], c.second);
        EXPECT_EQ(v->brr_address, kSample + 9);
        // The last two decoded samples become the filter history for the next block, newest in
        // filter_p1.
        EXPECT_EQ(v->filter_p1, v->window[18]);
        EXPECT_EQ(v->filter_p2, v->window[17]);
    }
}

// END takes effect when the following block is decoded, not with the block that carries it. The
// first decode therefore just records the flag; the second jumps to the loop address, silences the
// voice and sets its ENDX bit.
TEST_F(DspTest, BrrKeepsLastThreeSamplesAndFollowsLoop) {
    const uint8_t ramp[8] = {0x12, 0x34, 0x56, 0x70, 0x12, 0x34, 0x56, 0x70};
    put_block(kSample, 0xC1, ramp);  // END without LOOP
    const uint8_t flat[8] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
    put_block(0x2000, 0xC0, flat);
    // Directory entry 3 and voice 5 are used so that mixing up the two indexes would show.
    set_directory(3, kSample, 0x2000);
    write(0x5D, kDir >> 8);
    DspVoice* v = &dsp->voices[5];
    v->srcn = 3;
    v->brr_address = kSample;
    v->env_level = 500;
    v->env_mode = kDspEnvSustain;
    dsp_brr_decode(dsp, 5);
    int16_t tail[3] = {v->window[16], v->window[17], v->window[18]};
    EXPECT_EQ(v->end_flags, 1);
    // ENDX reads 0xFF after reset, so it is cleared here to let the later read show bit 5 alone.
    write(0x7C, 0);
    dsp_brr_decode(dsp, 5);
    EXPECT_EQ(v->window[0], tail[0]);
    EXPECT_EQ(v->window[1], tail[1]);
    EXPECT_EQ(v->window[2], tail[2]);
    EXPECT_EQ(v->brr_address, 0x2000 + 9) << "decoding continues at the loop address";
    EXPECT_EQ(v->env_mode, kDspEnvRelease) << "END without LOOP silences the voice";
    EXPECT_EQ(v->env_level, 0);
    EXPECT_EQ(dsp_read_register(dsp, 0x7C), 1 << 5);
}

TEST_F(DspTest, InterpolationWrapsLikeTheChip) {
    // A window of full-scale negative samples: the first three weighted sums
    // wrap at 16 bits, which turns phases 0, 1 and 9 positive (+$3FF8).
    write(0x6C, 0x00);
    DspVoice* v = &dsp->voices[0];
    // Direct GAIN fixes the envelope at 2032, so the expected output is the interpolated value
    // times 2032 / 2048.
    v->gain_selected = 1;
    v->gain_direct = 1;
    v->gain_level = 2048 - 16;
    for (int phase : {0, 1, 2, 9, 10, 100, 255}) {
        SCOPED_TRACE(testing::Message() << "phase " << phase);
        // The window is refilled for each phase, so a round does not depend on what the previous
        // step left in it.
        for (int16_t& w : v->window) w = -16384;
        // The phase sits in bits 4 to 11 of the position; phase 255 becomes 0xFF0.
        v->position = static_cast<uint16_t>(phase << 4);
        dsp_voice_step(dsp, 0);
        bool wraps = phase == 0 || phase == 1 || phase == 9;
        // The wrapped value 16376 scales to 16248. Without the wrap the result stays near -16256,
        // which the other branch bounds.
        if (wraps) EXPECT_EQ(v->output, (16376 * 2032) >> 11);
        else EXPECT_LT(v->output, -16000);
    }
}

struct GainCase {
    uint8_t mode;
    uint16_t before, after;
};

TEST_F(DspTest, GainSlopesAndRelease) {
    // Linear steps are 32 and stop at 0 or 2,047. The exponential step shrinks with the level: 8
    // at 2,047 and none at 0. The bent line adds 32 below 1,536 and 8 from there on.
    const GainCase cases[] = {
        {0, 100, 68}, {0, 20, 0},                     // linear decrease
        {1, 2047, 2039}, {1, 0, 0},                   // exponential decrease
        {2, 100, 132}, {2, 2030, 2047},               // linear increase
        {3, 1500, 1532}, {3, 1536, 1544}, {3, 2045, 2047},  // bent line
    };
    for (const GainCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " from " << c.before);
        DspVoice v{};
        v.gain_selected = 1;
        v.gain_mode = c.mode;
        v.env_mode = kDspEnvSustain;
        v.env_level = c.before;
        // Called directly, the function takes one step per call whatever the rate; the waiting
        // between steps is covered by EnvelopeCountsRatePeriods.
        dsp_envelope_step(&v);
        EXPECT_EQ(v.env_level, c.after);
    }
    DspVoice v{};
    v.env_mode = kDspEnvRelease;
    v.env_level = 100;
    // Release falls by a fixed 8 and stops at 0, so 5 does not become negative.
    dsp_envelope_step(&v);
    EXPECT_EQ(v.env_level, 92);
    v.env_level = 5;
    dsp_envelope_step(&v);
    EXPECT_EQ(v.env_level, 0);
}

TEST_F(DspTest, AdsrPhases) {
    DspVoice v{};
    // AR = 15 steps by 1,024 and reaches decay after two steps.
    write(0x05, 0x8F);
    // The register write fills in the derived periods and boundary; the copy can then be stepped
    // without running the unit.
    v = dsp->voices[0];
    EXPECT_EQ(v.attack_period, 1);
    dsp_envelope_step(&v);
    EXPECT_EQ(v.env_level, 1024);
    EXPECT_EQ(v.env_mode, kDspEnvAttack);
    dsp_envelope_step(&v);
    // The second step would reach 2,048, so it is limited to 2,047.
    EXPECT_EQ(v.env_level, 2047);
    EXPECT_EQ(v.env_mode, kDspEnvDecay);

    // A slower attack climbs by 32 and turns at 2,016.
    write(0x05, 0x80);
    v = dsp->voices[0];
    v.env_level = 1984;
    dsp_envelope_step(&v);
    EXPECT_EQ(v.env_level, 2016);
    EXPECT_EQ(v.env_mode, kDspEnvDecay);

    // Decay falls exponentially until it is below the sustain boundary.
    write(0x06, 0x60);  // SL = 3: boundary 1,024
    v = dsp->voices[0];
    EXPECT_EQ(v.sustain_boundary, 1024);
    v.env_level = 2047;
    v.env_mode = kDspEnvDecay;
    int steps = 0;
    // The step limit ends the loop if the voice should never leave decay.
    while (v.env_mode == kDspEnvDecay && steps < 1000) {
        EXPECT_GE(v.env_level, 1024);
        dsp_envelope_step(&v);
        steps++;
    }
    EXPECT_EQ(v.env_mode, kDspEnvSustain);
    EXPECT_LT(v.env_level, 1024);
    // The step that crosses the boundary starts at 1,024 or more, so this lower bound also limits
    // how large it may be.
    EXPECT_GT(v.env_level, 1016);
}

TEST_F(DspTest, EnvelopeCountsRatePeriods) {
    const uint8_t flat[8] = {0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44};
    start_looping_voice(flat, 0x1000);
    // Replaces the direct GAIN from the helper before a sample runs, so the level starts from 0.
    write(0x07, 0xDC);  // linear increase, rate 28 = every 4 samples
    run(2);             // key-on lands on the second sample
    DspVoice* v = &dsp->voices[0];
    EXPECT_EQ(v->env_level, 0);
    v->env_counter = 0;  // key-on keeps the counter; start a period here
    run(3);
    EXPECT_EQ(v->env_level, 0);
    // The fourth sample completes the period and adds 32; the three before it must leave the level
    // alone.
    run(1);
    EXPECT_EQ(v->env_level, 32);
    run(4);
    EXPECT_EQ(v->env_level, 64);
    EXPECT_EQ(dsp_read_register(dsp, 0x08), 64 >> 4) << "ENVX";
}

TEST_F(DspTest, FlgAfterResetReadsE0AndKeepsEchoWritesOff) {
    EXPECT_EQ(dsp_read_register(dsp, 0x6C), 0xE0);
    EXPECT_EQ(dsp->echo_write, 0);
    // A read-modify-write that only sets the noise rate leaves echo writes off.
    write(0x6C, dsp_read_register(dsp, 0x6C) | 0x1F);
    EXPECT_EQ(dsp->echo_write, 0);
    EXPECT_EQ(dsp->mute, 1);
    EXPECT_EQ(dsp->soft_reset, 1);
    EXPECT_EQ(dsp->noise_period, 1);
    EXPECT_EQ(dsp_read_register(dsp, 0x7C), 0xFF) << "ENDX after reset";
}

TEST_F(DspTest, VoicesAfterResetFollowTheirClearedRegisters) {
    // ADSR1 reads 0 after reset, so GAIN controls the envelope: a program
    // that writes only GAIN before keying on gets that level.
    const uint8_t flat[8] = {0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44};
    put_block(kSample, 0xC3, flat);
    set_directory(0, kSample, kSample);
    write(0x5D, kDir >> 8);
    write(0x00, 0x7F);
    // The high pitch byte alone gives pitch 0x1000. Source number and ADSR registers are left at
    // their reset values on purpose.
    write(0x03, 0x10);
    write(0x07, 0x7F);
    write(0x0C, 0x7F);
    write(0x6C, 0x00);
    write(0x4C, 0x01);
    run(40);
    EXPECT_EQ(dsp->voices[0].env_level, 2032);
    EXPECT_NE(drain().back().left, 0);
    EXPECT_EQ(dsp->voices[1].sustain_boundary, 256) << "SL 0 of a cleared ADSR2";
    EXPECT_EQ(dsp->voices[1].attack_period, g_dsp_rate_periods[1]) << "AR 0 of a cleared ADSR1";
}

TEST_F(DspTest, SoftResetAndMuteHoldTheOutput) {
    const uint8_t flat[8] = {0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44};
    start_looping_voice(flat, 0x1000);
    // Written before a sample runs, so the pending key-on meets a unit in soft reset.
    write(0x6C, 0xE0);  // still in soft reset and muted when keyed on
    run(40);
    write(0x6C, 0x40);  // soft reset off, still muted
    run(40);
    EXPECT_EQ(dsp->voices[0].env_mode, kDspEnvRelease);
    EXPECT_EQ(dsp->voices[0].env_level, 0) << "the key-on was lost in soft reset";
    // The OR is zero only when both channels are. Draining here also empties the ring, so the next
    // check sees new frames alone.
    for (const DspFrame& f : drain()) ASSERT_EQ(f.left | f.right, 0);

    write(0x6C, 0x00);
    run(40);
    for (const DspFrame& f : drain()) ASSERT_EQ(f.left | f.right, 0) << "voice stays silent until keyed again";
    // A new key-on is needed because releasing the soft reset does not bring back the lost one.
    write(0x4C, 0x01);
    run(40);
    std::vector<DspFrame> out = drain();
    EXPECT_NE(out.back().left, 0);
}

// Keys are examined on every second sample. After 40 samples the next one is not a key phase, so
// the release starts on the second of the following 40 and takes 39 steps: 2032 - 312 = 1720.
TEST_F(DspTest, KeyOnWaitsWhileKeyOffIsSet) {
    const uint8_t flat[8] = {0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44};
    start_looping_voice(flat, 0x1000);
    run(40);
    ASSERT_EQ(dsp->voices[0].env_level, 2032);
    write(0x5C, 0x01);
    write(0x4C, 0x01);
    EXPECT_EQ(dsp_read_register(dsp, 0x4C), 0) << "KON reads 0";
    run(40);
    EXPECT_EQ(dsp->voices[0].env_mode, kDspEnvRelease);
    EXPECT_EQ(dsp->voices[0].key_on, 1) << "the key-on stays pending";
    EXPECT_EQ(dsp->voices[0].env_level, 2032 - 8 * 39) << "released from the first key-phase sample";
    write(0x5C, 0x00);
    // Two samples are sure to include one key phase, in which the pending key-on is finally taken.
    run(2);
    EXPECT_EQ(dsp->voices[0].key_on, 0);
    EXPECT_EQ(dsp->voices[0].env_mode, kDspEnvAttack);
    EXPECT_EQ(dsp->voices[0].env_level, 2032) << "direct GAIN again";
}

TEST_F(DspTest, EndxSetAtLoopAndClearedByAnyWrite) {
    const uint8_t flat[8] = {0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44};
    start_looping_voice(flat, 0x1000);  // 16 samples per block
    // The value is arbitrary: a write clears the whole register, including the 0xFF left by reset.
    write(0x7C, 0x55);
    EXPECT_EQ(dsp_read_register(dsp, 0x7C), 0);
    run(2 + 16);  // key-on, then the first block
    EXPECT_EQ(dsp_read_register(dsp, 0x7C), 0);
    // Leaving the END block is what sets the bit. The sample loops onto itself, so the bit comes
    // back every 16 samples.
    run(16);      // the block after the END block
    EXPECT_EQ(dsp_read_register(dsp, 0x7C), 0x01);
    write(0x7C, 0xFF);
    EXPECT_EQ(dsp_read_register(dsp, 0x7C), 0);
    run(16);
    EXPECT_EQ(dsp_read_register(dsp, 0x7C), 0x01);
}

// Modulation uses the output of the voice before, and voice 0 has none. Two equal runs, one with
// its modulation bit set, must therefore end at the same position.
TEST_F(DspTest, PitchModulationIgnoredOnVoiceZero) {
    const uint8_t wave[8] = {0x77, 0x77, 0x99, 0x99, 0x77, 0x77, 0x99, 0x99};
    start_looping_voice(wave, 0x0800);
    run(100);
    uint16_t plain = dsp->voices[0].position;
    dsp_reset(dsp);
    start_looping_voice(wave, 0x0800);
    write(0x2D, 0x01);
    run(100);
    EXPECT_EQ(dsp->voices[0].position, plain);
}

TEST_F(DspTest, EchoBufferOfOneFrameWhenEdlIsZero) {
    const uint8_t flat[8] = {0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44};
    // The fill pattern makes any write beyond the first four bytes visible; one echo frame is a
    // 16-bit left and right pair.
    memset(&aram[0x4000], 0xAA, 64);
    start_looping_voice(flat, 0x1000);
    // The register holds the page, so 0x40 puts the echo buffer at 0x4000.
    write(0x6D, 0x40);
    write(0x7D, 0x00);
    write(0x4D, 0x01);
    run(60);
    EXPECT_NE(aram[0x4000] | (aram[0x4001] << 8), 0xAAAA) << "echo input written at ESA";
    EXPECT_EQ(aram[0x4000] & 1, 0) << "bit 0 cleared";
    for (int i = 4; i < 64; i++) ASSERT_EQ(aram[0x4000 + i], 0xAA) << "byte " << i;
    EXPECT_EQ(dsp->echo_index, 0);
}

// FLG keeps its reset value here, so the echo index advances even though echo writes are off.
TEST_F(DspTest, EdlChangeTakesEffectAtTheWrap) {
    // The length is taken as entry 0 is written: with EDL 0 every frame
    // writes entry 0, so a new EDL counts from the very next frame.
    run(3);
    EXPECT_EQ(dsp->echo_index, 0);
    write(0x7D, 0x01);  // 512 frames
    run(1);
    EXPECT_EQ(dsp->echo_index, 1) << "entry 0 written once, then entry 1 next";
    run(99);
    write(0x7D, 0x02);  // mid-pass: this pass still ends after 512 frames
    // The index stands at 1 + 99 = 100, and 411 more frames bring it to 511, the last entry of the
    // old length.
    run(411);
    EXPECT_EQ(dsp->echo_index, 511);
    run(1);
    EXPECT_EQ(dsp->echo_index, 0);
    run(1023);
    EXPECT_EQ(dsp->echo_index, 1023) << "the next pass is 1,024 frames long";
    run(1);
    EXPECT_EQ(dsp->echo_index, 0);
}

TEST_F(DspTest, EchoWriteOffReadsButNeverWrites) {
    const uint8_t flat[8] = {0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44};
    start_looping_voice(flat, 0x1000);
    write(0x6D, 0x40);
    write(0x7D, 0x00);
    write(0x4D, 0x01);
    // Of the three upper FLG bits only the echo write lock is set, so the voice still sounds and
    // feeds the echo input.
    write(0x6C, 0x20);
    aram[0x4000] = 0x00;
    aram[0x4001] = 0x20;  // left 0x2000
    aram[0x4002] = 0x00;
    aram[0x4003] = 0xE0;  // right -0x2000
    run(50);
    EXPECT_EQ(aram[0x4001], 0x20);
    EXPECT_EQ(aram[0x4003], 0xE0);
    // fir_pos is the slot to be filled next, so the newest entry lies one before it; adding 7
    // modulo 8 steps back without going negative.
    EXPECT_EQ(dsp->fir_hist_l[(dsp->fir_pos + 7) & 7], 0x1000) << "read back halved";
    EXPECT_EQ(dsp->fir_hist_r[(dsp->fir_pos + 7) & 7], -0x1000);
}

TEST_F(DspTest, FirTapsWeighOldestToNewest) {
    // One echo frame of 0x2000 at index 0 of a 512-frame buffer; with one
    // tap open the echo shows up 7 - tap frames after it is read.
    for (int tap = 0; tap < 8; tap++) {
        SCOPED_TRACE(testing::Message() << "tap " << tap);
        // Closes the tap opened in the previous round and returns the echo index to 0.
        dsp_reset(dsp);
        memset(&aram[0x4000], 0, 2048);
        write(0x6D, 0x40);
        // The longer buffer keeps the marked frame from being read again: with one entry it would
        // return on every frame.
        write(0x7D, 0x01);
        write(0x6C, 0x20);
        write(0x2C, 0x40);
        write(0x3C, 0x40);
        aram[0x4001] = 0x20;  // entry 0, read by the first frame
        // Tap registers are 16 apart, from 0x0F for tap 0 to 0x7F for tap 7.
        write(static_cast<uint8_t>((tap << 4) | 0x0F), 0x40);
        run(8);
        std::vector<DspFrame> out = drain();
        // Tap and echo volume of 0x40 each halve the value: 8192 becomes 2048. Tap 7 weighs the
        // newest entry and answers in frame 0, tap 0 in frame 7.
        for (int i = 0; i < 8; i++) EXPECT_EQ(out[i].left, i == 7 - tap ? 2048 : 0) << "frame " << i;
        EXPECT_EQ(out[7 - tap].right, 0);
    }
}

struct NoiseCase {
    int steps;
    int16_t value;
};

TEST_F(DspTest, NoiseGeneratorSteps) {
    write(0x6C, 0xFF);  // rate 31: every sample
    // The 15-bit register is kept sign-extended, so 0x4000 reads as -16384. The single bit moves
    // right until 0x0002; then bits 0 and 1 differ, a one enters at the top, and 0x4001 follows.
    const NoiseCase cases[] = {{0, -16384}, {1, 0x2000}, {13, 0x0002}, {14, 0x4001 - 0x8000}, {15, 0x6000 - 0x8000}};
    int done = 0;
    for (const NoiseCase& c : cases) {
        // The listed counts are totals since reset, so just the difference is run.
        run(c.steps - done);
        done = c.steps;
        EXPECT_EQ(dsp->noise_lfsr, c.value) << "after " << c.steps;
    }
    // A maximal 15-bit sequence returns to the start after 32,767 steps.
    dsp_reset(dsp);
    write(0x6C, 0xFF);
    run(32767);
    EXPECT_EQ(dsp->noise_lfsr, -16384);

    dsp_reset(dsp);
    // The first sample must leave the value alone, the second steps it.
    write(0x6C, 0xFE);  // rate 30: every second sample
    run(1);
    EXPECT_EQ(dsp->noise_lfsr, -16384);
    run(1);
    EXPECT_EQ(dsp->noise_lfsr, 0x2000);
}

TEST_F(DspTest, SuppressedFramesRunButLeaveTheRing) {
    const uint8_t flat[8] = {0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44};
    start_looping_voice(flat, 0x1000);
    write(0x6D, 0x40);
    write(0x4D, 0x01);
    // Suppression affects the ring alone; voices and echo must run on, or their state would differ
    // once output resumes.
    dsp->suppressed = 1;
    run(100);
    EXPECT_EQ(dsp_ring_available(dsp), 0u);
    EXPECT_NE(aram[0x4001], 0) << "echo still writes";
    dsp->suppressed = 0;
    run(1);
    EXPECT_EQ(dsp_ring_available(dsp), 1u);
}

// Memory stream for the save chunk.
struct ChunkStream {
    // Must stay the first member: chunk_transfer casts the StateStream pointer back to the whole
    // struct.
    StateStream s{};
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    int transfers = 0;
};

void chunk_transfer(StateStream* s, void* ptr, uint64_t length) {
    ChunkStream* c = reinterpret_cast<ChunkStream*>(s);
    c->transfers++;
    if (s->writing) {
        c->bytes.insert(c->bytes.end(), static_cast<uint8_t*>(ptr), static_cast<uint8_t*>(ptr) + length);
    } else if (c->pos + length > c->bytes.size()) {
        // The length is checked before copying, so a stream that is too short leaves the
        // destination untouched.
        s->error = true;
    } else {
        memcpy(ptr, c->bytes.data() + c->pos, length);
        c->pos += length;
    }
}

// With writing false and no error raised, this looks like a load whose buffer was not filled.
// dsp_serialize must then keep the current state.
void skip_transfer(StateStream*, void*, uint64_t) {}

TEST_F(DspTest, SaveChunkLayoutAndRoundTrip) {
    const uint8_t wave[8] = {0x77, 0x77, 0x99, 0x99, 0x77, 0x77, 0x99, 0x99};
    start_looping_voice(wave, 0x0900);
    write(0x6D, 0x40);
    write(0x7D, 0x02);
    write(0x4D, 0x01);
    write(0x0D, 0x30);
    write(0x7F, 0x40);
    run(3000);
    // Emptying the ring here and running 100 more frames gives the two ring indexes different
    // values, 3100 and 3000, so swapping them would show.
    drain();
    run(100);

    ChunkStream saved;
    saved.s.transfer = chunk_transfer;
    saved.s.writing = true;
    dsp_serialize(dsp, &saved.s);
    ASSERT_EQ(saved.bytes.size(), kDspSaveChunkSize);
    EXPECT_EQ(saved.transfers, 1);
    EXPECT_EQ(saved.bytes[816] | (saved.bytes[817] << 8), kDir) << "dir_base";
    EXPECT_EQ(saved.bytes[834] | (saved.bytes[835] << 8), 0x4000) << "esa_base";
    EXPECT_EQ(saved.bytes[836] | (saved.bytes[837] << 8), 1024) << "echo_length";
    EXPECT_EQ(saved.bytes[128 + 0] | (saved.bytes[128 + 1] << 8), 0x0900) << "voice 0 pitch";
    uint32_t write_index, read_index;
    memcpy(&write_index, &saved.bytes[33652], 4);
    memcpy(&read_index, &saved.bytes[33656], 4);
    EXPECT_EQ(write_index, 3100u);
    EXPECT_EQ(read_index, 3000u);

    // The echo buffer lives in this memory and feeds back into the sound, so it has to be kept
    // beside the chunk for an exact replay.
    std::vector<uint8_t> aram_saved = aram;
    drain();
    run(500);
    std::vector<DspFrame> expected = drain();

    // A dry pass changes nothing.
    std::vector<uint8_t> aram_later = aram;
    Dsp before = *dsp;
    StateStream skip{};
    skip.transfer = skip_transfer;
    dsp_serialize(dsp, &skip);
    EXPECT_EQ(memcmp(&before, dsp, sizeof(Dsp)), 0);

    // The sizes are equal, so the contents are copied into the existing storage and the pointer
    // held by the unit stays valid.
    aram = aram_saved;
    ChunkStream load;
    load.s.transfer = chunk_transfer;
    load.bytes = saved.bytes;
    dsp_serialize(dsp, &load.s);
    ASSERT_FALSE(load.s.error);
    EXPECT_EQ(dsp_ring_available(dsp), 100u);
    // The load brought back 100 unread frames; dropping them lines the replay up with the expected
    // 500.
    drain();
    run(500);
    std::vector<DspFrame> replay = drain();
    ASSERT_EQ(replay.size(), expected.size());
    for (size_t i = 0; i < replay.size(); i++) {
        ASSERT_EQ(replay[i].left, expected[i].left) << "frame " << i;
        ASSERT_EQ(replay[i].right, expected[i].right) << "frame " << i;
    }
    // Equal memory shows that the echo writes were repeated exactly, too.
    EXPECT_EQ(aram, aram_later);

    // A short stream fails and leaves the unit as it was.
    ChunkStream truncated;
    truncated.s.transfer = chunk_transfer;
    // The whole chunk is one transfer, so 1,000 bytes fail it before any field can be taken over.
    truncated.bytes.assign(saved.bytes.begin(), saved.bytes.begin() + 1000);
    before = *dsp;
    dsp_serialize(dsp, &truncated.s);
    EXPECT_TRUE(truncated.s.error);
    EXPECT_EQ(memcmp(&before, dsp, sizeof(Dsp)), 0);
}

// Counts sign changes of the left channel: twice the tone's frequency.
int zero_crossings(const std::vector<DspFrame>& frames) {
    // Zero counts as positive, and lists of fewer than two frames give 0.
    int count = 0;
    for (size_t i = 1; i < frames.size(); i++)
        if ((frames[i - 1].left < 0) != (frames[i].left < 0)) count++;
    return count;
}

TEST_F(DspTest, ToneHasThePitchAndIsKeptAsWav) {
    // 8 samples per cycle at pitch $1000 is 4,005 Hz; pitch $0400 is a quarter.
    const uint8_t wave[8] = {0x77, 0x77, 0x99, 0x99, 0x77, 0x77, 0x99, 0x99};
    start_looping_voice(wave, 0x0400);
    // The first quarter second is dropped so that the key-on does not affect the peak or the
    // count.
    run(32040 / 4);
    drain();
    std::vector<DspFrame> second;
    // Four parts of 8,010 frames make one second at 32,040 Hz; draining after each keeps the ring
    // from having to hold it all.
    for (int chunk = 0; chunk < 4; chunk++) {
        run(8010);
        std::vector<DspFrame> part = drain();
        second.insert(second.end(), part.begin(), part.end());
    }
    ASSERT_EQ(second.size(), 32040u);
    int peak = 0;
    for (const DspFrame& f : second) peak = std::max(peak, std::abs(int(f.left)));
    EXPECT_GT(peak, 8000);
    EXPECT_LT(peak, 32767) << "no clipping";
    // A cycle has two sign changes. 4005 / 4 is 1001.25 Hz, so about 2,002 are expected; the
    // margin allows for the cut at either end.
    EXPECT_NEAR(zero_crossings(second), 2 * 1001, 10);

    std::string error;
    // A frame is a left and right 16-bit pair, so the vector can be passed on as interleaved
    // stereo samples.
    EXPECT_TRUE(wav_write_pcm16(wav_output_path("dsp_tone_1001hz.wav").c_str(),
                                reinterpret_cast<const int16_t*>(second.data()), 32040, 2, 32040, &error))
        << error;
}

}  // namespace
