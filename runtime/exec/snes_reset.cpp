// Console reset between runs of frames: the machine back to power-on with
// its clocks kept, the next frame entering the game at the reset vector.
#include <cstring>

#include "runtime/audio/audio_resampler.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/hooks.h"
#include "runtime/machine/apu_timing.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_regs.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_settings.h"
#include "runtime/ppu/ppu.h"

// The 65816's registers at power-on; the clocks and the work-RAM pointer stay.
static void cpu_state_power_on(CpuState* c) {
    c->A = c->X = c->Y = 0;
    c->D = 0;
    c->DB = c->PB = 0;
    c->S = 0x01FF;
    c->host_return_valid = 0;
    c->flag_e = c->flag_m = c->flag_x = c->flag_i = 1;
    c->flag_n = c->flag_v = c->flag_z = c->flag_c = c->flag_d = 0;
    c->P = 0x34;
}

void snes_reset(uint32_t flags) {
    Snes* snes = g_snes;
    g_state_generation++;
    apu_timing_reset();  // also the DRAM refresh mark
    snes_machine_reset(snes, true);
    snes->clock = g_cpu_state.master_clock;
    // The coprocessor counts from now, not from a stamp the reset cleared.
    cart_rebase_clocks(snes->cart, g_cpu_state.master_clock);
    snes_cpu_regs_boot();
    ppu_reset(snes->ppu);
    if (!(flags & 1) && g_sram && g_sram_size > 0) memset(g_sram, 0, (size_t)g_sram_size);

    // The next frame starts at the reset vector from power-on registers,
    // with no unwind or resume point left from before.
    cpu_state_power_on(&g_cpu_state);
    interp_bridge_reset();
    interp_frame_reset();

    audio_lock();
    audio_resampler_reprime();
    audio_unlock();
    if (g_game_info && g_game_info->reset_hook) g_game_info->reset_hook();
}
