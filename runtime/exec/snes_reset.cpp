// Console reset between runs of frames: the machine back to power-on with
// its clocks kept, the next frame entering the game at the reset vector.
#include <cstring>

#include "runtime/audio/audio_resampler.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/exec/spc_player.h"
#include "runtime/hooks.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_regs.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_settings.h"
#include "runtime/ppu/ppu.h"

// The 65816's registers at power-on; the clocks, the open-bus value and the
// work-RAM pointer stay.
static void cpu_state_power_on(CpuState* c) {
    const CpuState kept = *c;
    cpu_state_init(c, kept.wram);
    c->open_bus = kept.open_bus;
    c->cpu_cycles = kept.cpu_cycles;
    c->master_clock = kept.master_clock;
    c->insn_clock = kept.insn_clock;
}

void snes_reset(uint32_t flags) {
    Snes* snes = g_snes;
    snes->state_generation++;
    apu_timing_reset();  // also the DRAM refresh mark
    snes_machine_reset(snes, true);
    snes->clock = snes->cpu_state.master_clock;
    snes_cpu_regs_boot(snes->cpu);
    ppu_reset(snes->ppu);
    Cart* cart = snes->cart;
    if (!(flags & 1) && cart->sram && cart->sram_size > 0) memset(cart->sram, 0, cart->sram_size);

    // The next frame starts at the reset vector from power-on registers,
    // with no unwind or resume point left from before.
    cpu_state_power_on(&snes->cpu_state);
    interp_bridge_reset();
    interp_frame_reset();

    audio_lock();
    audio_resampler_reprime();
    spc_player_reset();
    audio_unlock();
    if (g_game_info && g_game_info->reset_hook) g_game_info->reset_hook();
}
