// Sound unit: what the machine record and the CPU-side port glue call.
#pragma once
#include <cstdint>

struct Apu;

Apu* apu_create();
void apu_reset(Apu* apu);
void apu_run(Apu* apu, int count);

void apu_step_cycle(Apu* apu);
// False when 1,024 writes are pending.
bool apu_queue_port_write(Apu* apu, int port, uint8_t value, uint64_t guest_time);
void apu_write_port_direct(Apu* apu, int port, uint8_t value);
// The byte the SPC700 last wrote to port (0-3) for the main CPU.
uint8_t apu_cpu_port_value(const Apu* apu, int port);
