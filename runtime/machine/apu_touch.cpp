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
    Snes* snes = g_snes;
    // Returning here leaves port_touches_seen unmoved, so accesses made in the meantime are
    // credited by the next call that gets through.
    if (!snes || snes->in_interp) return;
    ApuTiming& t = snes->apu_timing;
    uint64_t delta = t.port_touches - t.port_touches_seen;
    t.port_touches_seen = t.port_touches;
    // A port access counts 256 touches, so at a scale of 1 it earns 256 * 2 / 7, about 73 APU
    // cycles.
    snes->apu_cycles_owed += static_cast<double>(delta) * g_runtime_options.apu_touch_scale * 2.0 / 7.0;
    t.last_touch_master = snes->cpu_state.master_clock;

    ApuConsumerWatch& w = snes->apu_consumer;
    uint64_t now = os_monotonic_ms();
    if (!g_hooks.runahead_active() && snes->apu) {
        Dsp* dsp = snes->apu->dsp;
        // Write index minus unread samples gives the reader's position, which moves only when
        // something takes samples out.
        uint32_t read_index = dsp_ring_write_index(dsp) - dsp_ring_available(dsp);
        if (read_index != w.read_seen) {
            w.read_seen = read_index;
            w.change_seen = true;
            w.change_ms = now;
        }
        bool stalled = !w.change_seen || now - w.change_ms >= kApuConsumerStallMs;
        // The first call has no earlier last_touch_ms to measure from. After that a 40 ms gap is
        // cut to 32 and earns 32768 cycles.
        if (stalled && w.touch_advanced) {
            uint64_t ms = now - w.last_touch_ms;
            if (ms > kApuTouchMaxMs) ms = kApuTouchMaxMs;
            snes->apu_cycles_owed += static_cast<double>(ms * kApuTouchCyclesPerMs);
        }
    }
    w.touch_advanced = true;
    w.last_touch_ms = now;
}
