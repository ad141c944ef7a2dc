// Before each scheduler step: recognise a machine state that has come back
// unchanged (the program waits for an interrupt), and run the wait loop a
// title registered in closed form.
#include <cstring>

#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_replay.h"
#include "runtime/exec/interp_run_state.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"

// Keys, steps and repeat counts stay unset, since a scan reads only slots that are both live and
// in a bucket mask. The slot buckets must read as unfiled, or the first filing of a slot would
// clear a bit in a bucket it was never in.
void interp_spin_clear(SpinRing* ring) {
    memset(ring->bucket_masks, 0, sizeof ring->bucket_masks);
    memset(ring->slot_bucket, kSpinUnfiled, sizeof ring->slot_bucket);
    ring->live = 0;
    ring->live_writes = 0;
    ring->live_polled = 0;
}

void interp_spin_exit(InterpRun* run) {
    interp_record_resume(((uint32_t)run->cpu.PB << 16 | run->cpu.PC) & 0xFFFFFF, kResumeQuiescent, run->cpu.S);
    interp_finish_exit(run);
}

// ---- A title's wait loop: LDA dp / BEQ back ----

namespace {
// The title's registration belongs to the program, not to a machine: it is
// made at static initialisation, before any machine exists.
const WaitLoop* g_title_wait_loop = nullptr;
}  // namespace

// Before a machine exists only the pointer is kept. Later, the replay is forgotten and the
// signature is checked anew, as both may rest on the former loop. A run under way keeps the
// pointer it took at its start.
void interp_set_wait_loop(const WaitLoop* loop) {
    g_title_wait_loop = loop;
    if (!g_snes || !g_snes->bridge) return;
    interp_replay_forget(&interp_bridge().replay);
    interp_bridge().wait_loop_signature = kWaitLoopUnchecked;
}

const WaitLoop* interp_wait_loop() { return g_title_wait_loop; }

// The clocks move first, because the machine and the cart are then brought up to the new time. The
// next IRQ test in the loop depends on that.
static void advance(InterpRun* run, uint32_t cpu_cycles, uint32_t master_cycles) {
    CpuState* state = run->state;
    state->cpu_cycles += cpu_cycles;
    state->master_clock += master_cycles;
    state->insn_clock = state->master_clock;
    snes_catch_up(g_snes, state->master_clock);
    cart_sync(g_snes->cart, state->master_clock);
}

static bool irq_due(const InterpRun* run) { return !run->cpu.flag_i && g_snes->irq_flag; }
// A deadline of 0 means none is set.
static bool deadline_due(const InterpRun* run) {
    return interp_bridge().runs.deadline && run->state->master_clock >= interp_bridge().runs.deadline;
}

WaitLoopPass interp_wait_loop_fast_path(InterpRun* run) {
    const WaitLoop* loop = run->wait_loop;
    Cpu& cpu = run->cpu;
    const uint8_t bank = (uint8_t)(loop->address >> 16);
    const uint16_t load_pc = (uint16_t)loop->address;
    const uint16_t branch_pc = (uint16_t)(load_pc + 2);
    const uint16_t exit_pc = (uint16_t)(load_pc + 4);
    // With D at 0 and M set, the load is one byte at the flag's own address, which is what lets
    // the loop below read WRAM directly.
    if (!g_snes || cpu.flag_i || interp_bridge().runs.bus_counting || !cpu.flag_m || cpu.flag_e || cpu.D != 0 ||
        cpu.PB != bank || (cpu.PC != load_pc && cpu.PC != branch_pc) || !g_snes->virq_enabled ||
        g_snes->vtime != loop->vtime)
        return WaitLoopPass::kNotApplicable;
    // The code bytes are compared once and the verdict is kept in the bridge until a loop is
    // registered again.
    if (interp_bridge().wait_loop_signature == kWaitLoopUnchecked) {
        const uint8_t signature[4] = {0xA5, loop->flag, 0xF0, 0xFC};  // LDA dp, BEQ -4
        interp_bridge().wait_loop_signature = kWaitLoopMatch;
        for (int i = 0; i < 4; i++)
            if (interp_bus_read8(run->state, loop->address + i) != signature[i])
                interp_bridge().wait_loop_signature = kWaitLoopMismatch;
    }
    if (interp_bridge().wait_loop_signature == kWaitLoopMismatch) return WaitLoopPass::kNotApplicable;
    const uint32_t bank_base = (uint32_t)bank << 16;
    for (;;) {
        uint32_t pc = bank_base | cpu.PC;
        // Tested before each of the two instructions, IRQ ahead of deadline, so the resume row
        // names the one not yet run.
        if (irq_due(run)) {
            interp_record_resume(pc, kResumeWaitLoopIrq, cpu.S);
            interp_finish_exit(run);
            return WaitLoopPass::kRunEnds;
        }
        if (deadline_due(run)) {
            interp_record_resume(pc, kResumeWaitLoopDeadline, cpu.S);
            interp_finish_exit(run);
            return WaitLoopPass::kRunEnds;
        }
        if (cpu.PC == branch_pc) {
            if (cpu.flag_z) {
                cpu.PC = load_pc;
                // A full pass costs 6 CPU cycles and 36 master clocks: 3 and 18 for the load, the
                // same for the taken branch.
                advance(run, 3, 18);
                continue;
            }
            cpu.PC = exit_pc;
            advance(run, 2, 12);
            return WaitLoopPass::kLeft;
        }
        // Read before the clock moves, so a change made during the catch-up is seen on the next
        // pass.
        uint8_t value = run->state->wram[loop->flag];
        advance(run, 3, 18);
        // The accumulator's high byte survives an 8-bit load. A value of 0x80 gives Z 0 and N 1,
        // and the BEQ then falls through.
        cpu.A = (uint16_t)((cpu.A & 0xFF00) | value);
        cpu.flag_z = value == 0;
        cpu.flag_n = value >> 7;
        // On to the BEQ, through the same IRQ and deadline checks.
        cpu.PC = branch_pc;
    }
}
