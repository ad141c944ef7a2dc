/*
 * Replaces the sound unit with inert functions: apu_run only adds the requested cycles to a
 * counter, port reads need no unit state, and locking does nothing.
 */
#include <cstdlib>

#include "runtime/audio/apu.h"
#include "runtime/audio/audio_lock.h"
#include "runtime/machine/snes.h"

long long g_standin_apu_cycles_run = 0;

Apu* apu_create() { return static_cast<Apu*>(calloc(1, 64)); }
void apu_reset(Apu*) {}
void apu_run(Apu*, int count) { g_standin_apu_cycles_run += count; }
uint8_t apu_cpu_port_value(const Apu*, int) { return 0; }
void apu_sync() {}
uint8_t apu_port_read_hooks(uint16_t, uint8_t value) { return value; }
void apu_stats_cpu_port_read(int, uint8_t) {}
void audio_lock() {}
void audio_unlock() {}
