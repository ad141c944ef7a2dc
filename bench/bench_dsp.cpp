// S-DSP throughput: eight looping voices with echo and FIR filter, frames
// produced per second of host time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/audio/dsp.h"

int main() {
    std::vector<uint8_t> aram(65536, 0);
    Dsp* dsp = dsp_create(aram.data());
    if (!dsp) return 1;
    dsp_reset(dsp);

    // One looping block per voice, its directory at $0200.
    for (int v = 0; v < 8; v++) {
        uint16_t at = static_cast<uint16_t>(0x1000 + v * 16);
        aram[at] = 0xB3;  // shift 11, filter 0, END+LOOP
        for (int i = 1; i < 9; i++) aram[at + i] = static_cast<uint8_t>(0x17 * (i + v));
        // Start and loop address are the same, so each voice repeats its 16-sample block without
        // end; voice 3 plays the one at $1030.
        aram[0x200 + v * 4] = at & 0xFF;
        aram[0x201 + v * 4] = at >> 8;
        aram[0x202 + v * 4] = at & 0xFF;
        aram[0x203 + v * 4] = at >> 8;
    }
    auto w = [&](uint8_t r, uint8_t value) { dsp_write_register(dsp, r, value); };
    w(0x5D, 0x02);
    for (int v = 0; v < 8; v++) {
        uint8_t base = static_cast<uint8_t>(v << 4);
        w(base | 0, 0x30);
        w(base | 1, 0x30);
        // The cast keeps the low byte: voice 3 gets pitch $08C0, voice 4 is back at $0800, half
        // the native rate.
        w(base | 2, static_cast<uint8_t>(0x40 * v));
        w(base | 3, 0x08);
        w(base | 4, static_cast<uint8_t>(v));
        w(base | 5, 0x8F);
        // Full sustain level with sustain rate 0 holds the envelope, so no voice fades out during
        // the run.
        w(base | 6, 0xE0);
        w(base | 0xF, v == 0 ? 0x7F : 0x00);
    }
    w(0x0C, 0x60);
    w(0x1C, 0x60);
    w(0x2C, 0x30);
    w(0x3C, 0x30);
    w(0x0D, 0x40);
    w(0x4D, 0xFF);
    w(0x6D, 0x80);
    w(0x7D, 0x04);
    // Zero ends reset and mute and enables echo writes, so the buffer's place, $8000 to $9FFF (4 *
    // 2 KB), is set before it.
    w(0x6C, 0x00);
    // Key-on comes last, once every voice has its source, pitch and envelope.
    w(0x4C, 0xFF);

    // One minute of sound at 32040 frames a second.
    const int kFrames = 32040 * 60;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; i++) {
        dsp_sample(dsp);
        // The output is dropped in blocks to keep the ring from filling.
        if (dsp_ring_available(dsp) >= 4096) dsp_ring_consume(dsp, 4096);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double per_second = kFrames / seconds;
    printf("dsp_frames: %d\n", kFrames);
    printf("dsp_ns_per_frame: %.1f\n", seconds * 1e9 / kFrames);
    printf("dsp_frames_per_second: %.0f\n", per_second);
    printf("dsp_realtime_factor: %.1f\n", per_second / 32040.0);
    free(dsp);
    return 0;
}
