/*
 * Supplies sound-unit and MSU-1 entry points with fixed results and no emulation behind them. Port
 * writes are dropped though queueing reports success, syncs succeed at once, and the read hook
 * hands its value back unchanged.
 */
#include "runtime/audio/apu.h"
#include "runtime/audio/apu_timing.h"
#include "runtime/audio/audio_stats.h"
#include "runtime/audio/msu1.h"

ApuTiming g_apu_timing;
ApuPortWriteHook g_apu_port_hooks[kApuPortHookCapacity];
int g_apu_port_hook_count;
void apu_step_cycle(Apu*) {}
bool apu_queue_port_write(Apu*, int, uint8_t, uint64_t) { return true; }
void apu_write_port_direct(Apu*, int, uint8_t) {}
uint8_t apu_cpu_port_value(const Apu*, int) { return 0; }
uint64_t apu_target_cycles() { return 0; }
bool apu_sync_to(uint64_t) { return true; }
void apu_touch_advance() {}
uint8_t apu_port_read_hooks(uint16_t, uint8_t value) { return value; }
void apu_stats_cpu_port_write(int, uint8_t) {}
bool msu1_active() { return false; }
uint8_t msu1_read_register(uint16_t) { return 0; }
void msu1_write_register(uint16_t, uint8_t) {}
