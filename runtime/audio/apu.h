// Sound unit: what the machine record and the machine bus call.
#pragma once
#include <cstdint>

struct Apu;

Apu* apu_create();
void apu_reset(Apu* apu);
void apu_run(Apu* apu, int count);
// The byte the SPC700 last wrote to port (0-3) for the main CPU.
uint8_t apu_cpu_port_value(const Apu* apu, int port);
// Brings the APU up to the CPU before a CPU-side port access; the caller
// holds the audio lock.
void apu_sync();
// The value a CPU read of an APU port sees after the read hooks.
uint8_t apu_port_read_hooks(uint16_t address, uint8_t value);
void apu_stats_cpu_port_read(int port, uint8_t value);
