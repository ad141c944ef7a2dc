#include <cstdlib>

#include "runtime/audio/apu.h"
#include "runtime/machine/snes.h"

long long g_standin_apu_cycles_run = 0;

Apu* apu_create() { return static_cast<Apu*>(calloc(1, 64)); }
void apu_reset(Apu*) {}
void apu_run(Apu*, int count) { g_standin_apu_cycles_run += count; }
uint32_t g_frame_counter = 0;
