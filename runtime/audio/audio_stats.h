// Audio statistics and APU port events.
#pragma once
#include <cstdint>

// Producer context: 0 none, 1 APU run by a CPU-side synchronisation.
void audio_stats_set_context(uint8_t context);
void apu_stats_cpu_port_write(int port, uint8_t value);

// CPU-to-APU port write hooks; a non-zero result consumes the write.
typedef int (*ApuPortWriteHook)(uint16_t address, uint8_t value);
constexpr int kApuPortHookCapacity = 8;
extern ApuPortWriteHook g_apu_port_hooks[kApuPortHookCapacity];
extern int g_apu_port_hook_count;
