// Sound unit: what the machine record calls.
#pragma once

struct Apu;

Apu* apu_create();
void apu_reset(Apu* apu);
void apu_run(Apu* apu, int count);
