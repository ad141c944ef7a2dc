// The machine record: construction, reset, settings and the small glue
// between its clock, the CPU clock and the APU.
#include "runtime/machine/snes.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "runtime/audio/apu.h"
#include "runtime/audio/audio_stats.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_io.h"
#include "runtime/machine/cpu_regs.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/dma.h"
#include "runtime/machine/joypad.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_journal.h"

// Save states copy hpos..rddiv byte for byte; the layout is fixed.
static_assert(offsetof(Snes, hpos) % 8 == 0, "timing block starts 8-aligned");
// hpos and vpos fill four bytes and padding the next four, which puts the double at 8. This holds
// only while hpos itself is 8-aligned.
static_assert(offsetof(Snes, apu_cycles_owed) - offsetof(Snes, hpos) == 8, "timing block layout");
static_assert(offsetof(Snes, htime) - offsetof(Snes, hpos) == 20, "timing block layout");
static_assert(offsetof(Snes, irq_count) - offsetof(Snes, hpos) == 28, "timing block layout");
static_assert(offsetof(Snes, irq_late_count) - offsetof(Snes, hpos) == 40, "timing block layout");
static_assert(offsetof(Snes, vtime_behind_line) - offsetof(Snes, hpos) == 58, "timing block layout");
// reserved fills bytes 60 to 79, so a field added before vblank has to take its space from there.
static_assert(offsetof(Snes, vblank) - offsetof(Snes, hpos) == 80, "timing block layout");
static_assert(offsetof(Snes, auto_joypad_busy) - offsetof(Snes, hpos) == 84, "timing block layout");
static_assert(offsetof(Snes, rddiv) - offsetof(Snes, hpos) == 92, "timing block layout");

Snes* g_snes = nullptr;

// Does not install the machine: g_snes is left for the caller to set.
Snes* snes_create() {
    // Zeroed memory leaves hooks null and flags off, so only values with another start need
    // setting below.
    Snes* snes = static_cast<Snes*>(calloc(1, sizeof(Snes)));
    snes->wram = snes->ram;
    snes->state_version = kStateVersionCurrent;
    snes->cpu = cpu_regs_create();
    snes->apu = apu_create();
    snes->dma = dma_create(snes);
    snes->ppu = ppu_create();
    // Passes the addresses of the beam fields, not their present values.
    ppu_set_beam(snes->ppu, &snes->hpos, &snes->vpos);
    snes->cart = cart_create(snes);
    return snes;
}

// Puts units and registers back to their start state but leaves the settings and hooks alone. Work
// RAM survives when clear_wram is false.
void snes_machine_reset(Snes* snes, bool clear_wram) {
    cart_reset(snes->cart);
    // The coprocessor counts from now, not from the stamp the reset cleared.
    cart_rebase_clocks(snes->cart, snes->cpu_state.master_clock);
    cpu_regs_reset(snes->cpu);
    apu_reset(snes->apu);
    dma_reset(snes->dma);
    ppu_reset(snes->ppu);
    ppu_journal_reset(snes->ppu);
    // The size comes from ram because wram is a pointer; any memory put in its place must hold
    // 0x20000 bytes.
    if (clear_wram) memset(snes->wram, 0, sizeof snes->ram);
    snes->htime = snes->vtime = 0x1FF;
    snes->wmdata_addr = 0;
    snes->hpos = snes->vpos = 0;
    snes->apu_cycles_owed = 0;
    snes->hirq_enabled = snes->virq_enabled = snes->nmi_enabled = 0;
    snes->in_nmi = 0;
    snes->irq_flag = 0;
    snes->nmi_flag = 0;
    snes->vblank = 0;
    snes->auto_joypad_enabled = 0;
    snes->auto_joypad_busy = 0;
    snes->pad_strobe = 0;
    snes->pad_serial1 = snes->pad_serial2 = 0;
    snes->pad_latch1 = snes->pad_latch2 = 0;
    joypad_reset(snes);
    snes->wrio_bit7 = 0;
    snes->wrmpya = 0xFF;
    // 0xFF times 0xFF is 0xFE01, and 0xFFFF divided by 0xFF is 0x0101.
    snes->rdmpy = 0xFE01;
    snes->wrdiv = 0xFFFF;
    snes->rddiv = 0x0101;
    // MEMSEL and HDMAEN read 0 after a reset: the ROM is slow again until
    // the program asks for FastROM.
    snes->fastrom = 0;
    snes->hdmaen_last = 0;
}

// The target is the absolute CPU clock, so a beam stopped short by a timer IRQ makes up the lag on
// a later charge.
void snes_charge_cycles(Snes* snes, uint64_t cycles) {
    snes->cpu_state.master_clock += cycles;
    snes_catch_up(snes, snes->cpu_state.master_clock);
}

// Runs the whole cycles owed and keeps the fraction: 123.75 runs 123 and leaves 0.75. Debt above
// 10000 is dropped, which bounds the work of one call.
void snes_apu_catchup(Snes* snes) {
    double owed = snes->apu_cycles_owed;
    if (owed > 10000.0) {
        owed = 10000.0;
        snes->apu_cycles_owed = owed;
    }
    int n = owed > 0.0 ? (int)owed : 0;
    audio_stats_set_context(1);
    apu_run(snes->apu, n);
    audio_stats_set_context(0);
    snes->apu_cycles_owed -= n;
    if (snes->apu_cycles_owed < 0.0) snes->apu_cycles_owed = 0.0;
}

void snes_beam_position(int16_t* v, int16_t* h) {
    *v = g_snes ? (int16_t)g_snes->vpos : 0;
    *h = g_snes ? (int16_t)g_snes->hpos : 0;
}

uint32_t snes_state_version_get() { return g_snes ? g_snes->state_version : kStateVersionCurrent; }
void snes_set_state_version(uint32_t version) {
    if (g_snes) g_snes->state_version = version == 0 ? kStateVersionCurrent : version;
}

// The field is stored inverted, so a zeroed machine starts with the scheduler running HDMA.
void snes_set_scheduler_hdma(Snes* snes, bool on) { snes->hdma_by_render = on ? 0 : 1; }
void snes_set_irq_evaluation(Snes* snes, bool on) { snes->irq_evaluation_off = !on; }
void snes_set_cycle_charge(Snes* snes, SnesCycleChargeFn fn) { snes->cycle_charge = fn; }
void snes_set_write_hook(Snes* snes, SnesWramWriteHook hook) { snes->wram_write_hook = hook; }
