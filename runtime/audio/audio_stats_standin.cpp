/*
 * Accepts a context value and ignores it, so nothing is recorded.
 */
#include "runtime/audio/audio_stats.h"

void audio_stats_set_context(uint8_t) {}
