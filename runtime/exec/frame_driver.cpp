// One guest frame of the main CPU, from the start of line 225 to the start
// of the next line 225: the NMI handler first, then the main program in
// slices bounded by the deadline, IRQs taken between slices, idle time
// skipped; and the render pass that draws the finished frame's lines.
#include "runtime/exec/frame_driver.h"

#include "runtime/coproc/cx4.h"
#include "runtime/coproc/gsu.h"
#include "runtime/coproc/sa1.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/machine/bus.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/dma.h"
#include "runtime/machine/recomp_bus.h"
#include "runtime/machine/snes.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_journal.h"
#include "runtime/ppu/ppu_render.h"

// Bounds for the two loops of interp_frame_run_until, so that passes that gain little or no time
// cannot hang the host.
static constexpr int kSlicePassLimit = 1024;
static constexpr int kAdvanceCallLimit = 1200;

bool interp_irq_asserted() {
    Snes* snes = g_snes;
    if (!snes) return false;
    if (snes->irq_flag) return true;
    Cart* cart = snes->cart;
    if (!cart) return false;
    if (cart->gsu && gsu_irq_pending(cart->gsu)) return true;
    if (cart->cx4 && cx4_irq_pending(cart->cx4)) return true;
    if (cart->sa1 && sa1_irq_to_cpu(cart->sa1)) return true;
    return false;
}

static uint16_t read_vector(uint16_t address) {
    return (uint16_t)(snes_read(g_snes, address) | snes_read(g_snes, (uint16_t)(address + 1)) << 8);
}

// A 0 means that the bridge has no resume point, and the driver's own then stands.
static void adopt_resume_pc() {
    uint32_t pc = interp_last_resume_pc();
    if (pc != 0) interp_bridge().frame.resume_pc = pc;
}

static void keep_registers(const CpuState* s) {
    // The values are matched by position, so their order must follow the fields of FrameRegisters.
    interp_bridge().frame.registers = FrameRegisters{s->A,      s->X,      s->Y,      s->S,      s->D,      s->DB,
                                              s->PB,     s->P,      s->flag_m, s->flag_x, s->flag_e, s->flag_n,
                                              s->flag_v, s->flag_z, s->flag_c, s->flag_i, s->flag_d, true};
}

// Rolls the main program back to where its last slice or interrupt entry began. A run cut short
// has not reached adopt_resume_pc, so resume_pc still goes with the kept registers.
void interp_frame_abandon() {
    interp_bridge_abandon_reset();
    const FrameRegisters& r = interp_bridge().frame.registers;
    if (!r.kept) return;
    CpuState* s = &g_snes->cpu_state;
    s->A = r.A;
    s->X = r.X;
    s->Y = r.Y;
    s->S = r.S;
    s->D = r.D;
    s->DB = r.DB;
    s->PB = r.PB;
    s->P = r.P;
    s->flag_m = r.m;
    s->flag_x = r.x;
    s->flag_e = r.e;
    s->flag_n = r.n;
    s->flag_v = r.v;
    s->flag_z = r.z;
    s->flag_c = r.c;
    s->flag_i = r.i;
    s->flag_d = r.d;
    interp_record_resume(interp_bridge().frame.resume_pc, kResumeRollback, r.S);
}

// Writes in bank 0, then moves S down: from $0100 it goes to $01FF in emulation mode and to $00FF
// in native mode.
static void push8(CpuState* state, uint8_t value) {
    bus_write8(state, 0, state->S, value);
    // Emulation mode keeps the stack in page 1, as the core does.
    state->S = state->flag_e ? (uint16_t)(0x0100 | ((state->S - 1) & 0xFF)) : (uint16_t)(state->S - 1);
}

void interp_take_interrupt(uint16_t vector, uint64_t deadline) {
    CpuState* state = &g_snes->cpu_state;
    keep_registers(state);
    // Built from the separate flags so that the pushed byte holds their present state: m, x and i
    // alone give $34.
    state->P = (uint8_t)(state->flag_n << 7 | state->flag_v << 6 | state->flag_m << 5 | state->flag_x << 4 |
                         state->flag_d << 3 | state->flag_i << 2 | state->flag_z << 1 | state->flag_c);
    uint32_t resume = interp_bridge().frame.resume_pc;
    // The push order is what RTI undoes: PB, PC high, PC low, P. Emulation mode has no PB in its
    // frame, so it pushes three bytes instead of four.
    if (!state->flag_e) push8(state, (uint8_t)(resume >> 16));
    push8(state, (uint8_t)(resume >> 8));
    push8(state, (uint8_t)resume);
    push8(state, state->P);
    // The 65C816 masks IRQs and leaves decimal mode on entry; the handler's
    // RTI restores the interrupted P from the stack.
    state->flag_i = 1;
    state->flag_d = 0;
    // Keeps P in step with the two flags, so $3C becomes $34. It has to follow the push, or RTI
    // would bring back the masked value.
    state->P = (uint8_t)((state->P | 0x04) & ~0x08);
    state->PB = 0;
    interp_set_deadline(deadline);
    interp_run_handler(state, vector);
    interp_set_deadline(0);
    adopt_resume_pc();
}

uint64_t interp_frame_deadline() {
    uint32_t to_line = snes_cycles_to_line(g_snes, kVblankLine);
    // A distance of 0 would make an empty frame, so a whole frame is taken instead.
    return g_snes->clock + (to_line ? to_line : kMasterCyclesPerFrame);
}

static void catch_up_all(uint64_t time) {
    snes_catch_up(g_snes, time);
    cart_sync(g_snes->cart, time);
}

// Idle time moves by one line at most. An IRQ expected in 100 cycles gives a step of 101, which
// carries the clock just past it.
static uint32_t idle_step() {
    uint32_t n = snes_cycles_to_irq(g_snes);
    if (n == 0 || n >= kMasterCyclesPerLine) return kMasterCyclesPerLine;
    return n + 1;
}

void interp_frame_run() { interp_frame_run_until(interp_frame_deadline()); }

// Two clocks are at work: the CPU runs ahead on master_clock, and the rest of the machine then
// catches up on snes->clock. Both are brought towards the deadline before the frame ends.
void interp_frame_run_until(uint64_t deadline) {
    Snes* snes = g_snes;
    CpuState* state = &snes->cpu_state;

    // The bridge's resume point is the one a state load or a reset set; the
    // driver never runs from an older copy of its own.
    uint32_t bridge_pc = interp_last_resume_pc();
    if (bridge_pc != 0) interp_bridge().frame.resume_pc = bridge_pc;

    if (interp_bridge().frame.resume_pc == 0) {
        // The 16-bit reset vector gives a start in bank 0. This first frame takes no NMI.
        interp_bridge().frame.resume_pc = read_vector(0xFFFC);
        snes_set_scheduler_hdma(snes, false);
        snes_set_irq_evaluation(snes, true);
        ppu_journal_begin(snes->ppu);
    } else {
        ppu_latch_overscan(snes->ppu);
        ppu_latch_frame(snes->ppu);
        snes_set_scheduler_hdma(snes, false);
        snes_set_irq_evaluation(snes, true);
        // Begun before the NMI handler runs, so that the handler's work falls inside the new
        // journal.
        ppu_journal_begin(snes->ppu);
        if (snes->nmi_enabled) {
            snes->in_nmi = 1;
            // An NMI ends WAI, so the main program goes on after the handler.
            interp_bridge().frame.wai_wait = 0;
            interp_take_interrupt(read_vector(0xFFEA), deadline);
            snes->in_nmi = 0;
        }
    }

    for (int pass = 0; pass < kSlicePassLimit && state->master_clock < deadline; pass++) {
        if (interp_bridge().frame.wai_wait && interp_irq_asserted()) interp_bridge().frame.wai_wait = 0;
        // No slice runs when an IRQ can be taken at once, so the handler goes first.
        if (!interp_bridge().frame.wai_wait && !(!state->flag_i && interp_irq_asserted())) {
            keep_registers(state);
            interp_set_deadline(deadline);
            interp_scheduler_slice(state, interp_bridge().frame.resume_pc);
            interp_set_deadline(0);
            adopt_resume_pc();
            if (interp_take_wai()) interp_bridge().frame.wai_wait = 1;
        }
        // An IRQ still pending at the deadline is left for the next frame.
        if (state->master_clock >= deadline) break;
        if (!state->flag_i && interp_irq_asserted()) {
            interp_bridge().frame.wai_wait = 0;
            interp_take_interrupt(read_vector(0xFFEE), deadline);
            continue;
        }
        // The CPU is not ahead of the machine, so without a step here the pass would gain no time.
        // The step is cut at the deadline.
        if (state->master_clock <= snes->clock) {
            uint64_t next = state->master_clock + idle_step();
            state->master_clock = next < deadline ? next : deadline;
            snes_dram_refresh_mark();
        }
        // Catching up can raise the IRQ that the next pass tests.
        catch_up_all(state->master_clock);
    }

    // Reached only when the pass limit ran out; the remaining time is skipped.
    if (state->master_clock < deadline) {
        state->master_clock = deadline;
        snes_dram_refresh_mark();
        catch_up_all(deadline);
    }
    // One call may advance less than it was asked to, hence the loop; a call that moves nothing
    // ends it.
    for (int i = 0; i < kAdvanceCallLimit && snes->clock < deadline; i++) {
        uint64_t remaining = deadline - snes->clock;
        uint64_t before = snes->clock;
        snes_advance(snes, remaining > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)remaining);
        if (snes->clock == before) break;
    }
    cart_sync(snes->cart, state->master_clock);
}

void snes_render_visible_lines() { snes_render_every_nth_line(1); }

void snes_render_every_nth_line(int n) {
    Snes* snes = g_snes;
    Ppu* ppu = snes->ppu;
    snes_set_scheduler_hdma(snes, false);
    ppu_journal_restore(ppu);
    dma_hdma_init(snes->dma);
    // Line 0's transfer, as the scheduler makes it at line 0's HDMA point:
    // the replay would repeat the first write and show line 0's values
    // one line late.
    dma_hdma_line(snes->dma);
    ppu_render_line(ppu, 0);
    for (int line = 1; line <= 224; line++) {
        ppu_journal_replay_to_line(ppu, line - 1);
        uint8_t hdmaen = 0;
        if (ppu_journal_take_hdmaen(ppu, &hdmaen)) dma_enable(snes->dma, hdmaen, true);
        if (line % n == 0) ppu_render_line(ppu, line);
        // Comes after the drawing, so this transfer first shows on the next line.
        dma_hdma_line(snes->dma);
    }
    // Applies the writes left after the last visible line, so the PPU ends with the whole journal
    // replayed.
    ppu_journal_replay_rest(ppu);
}

// Leaves resume_pc at 0, so the next frame starts from the reset vector unless the bridge holds a
// resume point.
void interp_frame_reset() { interp_bridge().frame = FramePosition{}; }

void interp_frame_set_position(uint32_t resume_pc, uint8_t wai_wait) {
    interp_bridge().frame.resume_pc = resume_pc & 0xFFFFFF;
    interp_bridge().frame.wai_wait = wai_wait ? 1 : 0;
    // The kept registers belong to the old position; an abandon must not restore them at the new
    // one.
    interp_bridge().frame.registers.kept = false;
}
