#include "runtime/audio/audio_stats.h"

void audio_stats_produce(int16_t, int16_t, bool, uint32_t) {}
void audio_stats_consume(uint32_t, uint32_t, uint32_t) {}
void audio_stats_priming(uint32_t) {}
void audio_stats_underflow(uint32_t, uint32_t) {}
void audio_stats_dsp_write(uint8_t, uint8_t) {}
void audio_stats_set_context(uint8_t) {}
