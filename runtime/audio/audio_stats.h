// Audio statistics: what the S-DSP produced, what the resampler consumed,
// drops, underflows and priming pulls.
#pragma once
#include <cstdint>

void audio_stats_produce(int16_t left, int16_t right, bool dropped, uint32_t occupancy);
void audio_stats_consume(uint32_t old_read, uint32_t consumed, uint32_t left);
void audio_stats_priming(uint32_t pending);
void audio_stats_underflow(uint32_t pending, uint32_t missing);
void audio_stats_dsp_write(uint8_t reg, uint8_t value);
// Producer context: 0 none, 1 APU run by a CPU-side synchronisation.
void audio_stats_set_context(uint8_t context);
