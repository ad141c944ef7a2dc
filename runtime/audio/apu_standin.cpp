#include "runtime/audio/apu.h"
#include "runtime/audio/audio_lock.h"

uint8_t apu_cpu_port_value(const Apu*, int) { return 0; }
void apu_sync() {}
uint8_t apu_port_read_hooks(uint16_t, uint8_t value) { return value; }
void apu_stats_cpu_port_read(int, uint8_t) {}
void audio_lock() {}
void audio_unlock() {}
