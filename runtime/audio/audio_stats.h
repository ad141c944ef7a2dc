// Audio statistics: what the machine record calls.
#pragma once
#include <cstdint>

// Producer context: 0 none, 1 APU run by a CPU-side synchronisation.
void audio_stats_set_context(uint8_t context);
