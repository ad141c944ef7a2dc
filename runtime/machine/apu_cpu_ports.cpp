// The main CPU's side of the four APU ports: reads bring the unit up to the
// CPU's time first; writes are queued with their guest time once frames run,
// and latched at once before that.
#include "runtime/audio/apu.h"
#include "runtime/audio/apu_port_events.h"
#include "runtime/hooks.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/snes.h"

uint8_t apu_cpu_port_read(uint16_t address) {
    if (!g_snes || !g_snes->apu) return 0;
    int port = address & 3;
    audio_lock();
    apu_sync();
    uint8_t value = g_snes->apu->apu_to_cpu[port];
    apu_stats_cpu_port_read(port, value);
    audio_unlock();
    return apu_port_read_hooks(address, value);
}

void apu_cpu_port_write(uint16_t address, uint8_t value) {
    if (!g_snes || !g_snes->apu) return;
    Apu* apu = g_snes->apu;
    int port = address & 3;
    audio_lock();
    if (!g_snes->apu_timing.frames_started) {
        apu_touch_advance();
        snes_apu_catchup(g_snes);
    }
    apu_stats_cpu_port_write(port, value);
    if (g_snes->apu_timing.frames_started) {
        // A full queue drains one cycle at a time until it takes the write.
        uint64_t guest = apu_target_cycles();
        while (!apu_queue_port_write(apu, port, value, guest)) apu_step_cycle(apu);
    } else {
        apu_write_port_direct(apu, port, value);
    }
    audio_unlock();
}
