// The touch-regime estimate: before the first frame the unit advances by
// what port accesses and, when nobody drains audio, wall-clock time earn.
#include "runtime/audio/apu.h"
#include "runtime/audio/dsp.h"
#include "runtime/common/os.h"
#include "runtime/common/runtime_options.h"
#include "runtime/hooks.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

void apu_touch_advance() {
    if (g_in_interp || !g_snes) return;
    ApuTiming& t = g_apu_timing;
    uint64_t delta = t.port_touches - t.port_touches_seen;
    t.port_touches_seen = t.port_touches;
    g_snes->apu_cycles_owed += static_cast<double>(delta) * g_runtime_options.apu_touch_scale * 2.0 / 7.0;
    t.last_touch_master = g_cpu_state.master_clock;

    uint64_t now = os_monotonic_ms();
    if (!g_hooks.runahead_active() && g_snes->apu) {
        Dsp* dsp = g_snes->apu->dsp;
        uint32_t read_index = dsp_ring_write_index(dsp) - dsp_ring_available(dsp);
        if (read_index != t.consumer_read_seen) {
            t.consumer_read_seen = read_index;
            t.consumer_change_seen = true;
            t.consumer_change_ms = now;
        }
        bool stalled = !t.consumer_change_seen || now - t.consumer_change_ms >= kApuConsumerStallMs;
        if (stalled && t.touch_advanced) {
            uint64_t ms = now - t.last_touch_ms;
            if (ms > kApuTouchMaxMs) ms = kApuTouchMaxMs;
            g_snes->apu_cycles_owed += static_cast<double>(ms * kApuTouchCyclesPerMs);
        }
    }
    t.touch_advanced = true;
    t.last_touch_ms = now;
}
