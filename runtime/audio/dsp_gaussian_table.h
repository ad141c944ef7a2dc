// The 512-entry interpolation table of the S-DSP voices.
#pragma once
#include <cstdint>

extern const int16_t g_dsp_gaussian_table[512];
