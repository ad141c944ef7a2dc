// A copy of every stereo frame the S-DSP puts out, taken where it is made:
// the output ring drops frames while the device has not taken the last ones,
// the copy never does. The frames wait in a block, as a file holds them
// (left then right, signed 16-bit little-endian), that goes to the file
// whenever it fills and whenever its owner asks.
#pragma once
#include <cstdint>
#include <cstdio>

#include "runtime/common/little_endian.h"

// Over 30 frames' worth: only a frame that runs the sound unit that long
// writes from inside the unit.
constexpr uint32_t kDspTapFrames = 16384;

struct DspOutputTap {
    FILE* file;
    int error;       // errno of the write that failed; nothing is written after it
    uint32_t count;  // frames waiting
    uint8_t bytes[kDspTapFrames * 4];
};

// Writes the waiting frames; false once a write has failed.
bool dsp_tap_write(DspOutputTap* tap);

inline void dsp_tap_put(DspOutputTap* tap, int16_t left, int16_t right) {
    uint8_t* at = tap->bytes + tap->count * 4;
    put_u16(at, (uint16_t)left);
    put_u16(at + 2, (uint16_t)right);
    if (++tap->count == kDspTapFrames) dsp_tap_write(tap);
}
