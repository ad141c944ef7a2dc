#include "tests/support/apu_machine_fixture.h"

#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "tests/support/apu_fixture.h"

Apu* apu_machine_fixture(bool guest_clock) {
    static Snes machine;
    machine = Snes{};
    machine.apu = apu_fixture_unit(0);
    g_snes = &machine;
    g_cpu_state.master_clock = 0;
    apu_timing_reset();
    g_apu_guest_clock = guest_clock;
    return machine.apu;
}

uint64_t apu_machine_master_for(uint64_t apu_cycles) {
    return (apu_cycles * kMasterCyclesPerFrame + kApuCyclesPerFrame - 1) / kApuCyclesPerFrame;
}
