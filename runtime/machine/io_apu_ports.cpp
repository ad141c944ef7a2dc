// The recompiled bus's side of the four APU ports: one sync serves both
// bytes of a word read; writes pass the port write hooks first.
#include "runtime/audio/apu.h"
#include "runtime/hooks.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_io.h"

uint16_t snes_apu_port_read16(uint16_t a) {
    uint16_t a1 = static_cast<uint16_t>(a + 1);
    audio_lock();
    apu_sync();
    uint8_t lo = g_snes->apu->apu_to_cpu[a & 3];
    uint8_t hi = g_snes->apu->apu_to_cpu[a1 & 3];
    audio_unlock();
    lo = apu_port_read_hooks(a, lo);
    hi = apu_port_read_hooks(a1, hi);
    g_snes->cpu_state.open_bus = hi;
    return static_cast<uint16_t>(lo | hi << 8);
}

void snes_apu_port_write(uint16_t a, uint8_t v) {
    bool consumed = false;
    if (g_snes) {
        const ApuPortHooks& hooks = g_snes->apu_port_hooks;
        for (int i = 0; i < hooks.count; i++)
            if (hooks.hooks[i](a, v)) consumed = true;
    }
    if (consumed) return;
    apu_cpu_port_write(a, v);
}
