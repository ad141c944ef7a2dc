#include "tests/support/apu_machine_fixture.h"

#include <cstdlib>
#include <cstring>

#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "tests/support/apu_fixture.h"

Apu* apu_machine_fixture(bool guest_clock) {
    // Kept for the process and cleared for each use; too large for the stack.
    static Snes* machine = static_cast<Snes*>(malloc(sizeof(Snes)));
    memset(machine, 0, sizeof *machine);
    machine->apu = apu_fixture_unit(0);
    g_snes = machine;
    apu_timing_reset();
    machine->apu_guest_clock = guest_clock;
    return machine->apu;
}

uint64_t apu_machine_master_for(uint64_t apu_cycles) {
    return (apu_cycles * kMasterCyclesPerFrame + kApuCyclesPerFrame - 1) / kApuCyclesPerFrame;
}
