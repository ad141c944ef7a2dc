// Entering a run: the bridge's run records and the call stack around it,
// the two kinds of run (an interrupt handler, a scheduler slice), and the
// small operations on the records between runs.
#include <cstdio>
#include <cstdlib>

#include "runtime/exec/callstack.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_diag.h"
#include "runtime/machine/snes.h"

// Wraps each interpreter run in the bookkeeping around it. The bridge record starts zeroed, which
// is the idle state: no depth, no armed unwind, unused name slots. The handler and slice entries
// both go through interp_bridge_enter, which saves the outer run's fields, sets its own, runs, and
// restores them, so runs can nest. The resume PC and the WAI note outlast a run and are read
// between runs.
InterpBridge* interp_bridge_create() { return static_cast<InterpBridge*>(calloc(1, sizeof(InterpBridge))); }

// ---- Names of interpreter frames on the call stack ----

static const char* bridge_name(uint32_t pc) {
    for (uint32_t i = 0; i < kBridgeNameSlots; i++) {
        // Open addressing: each try moves one slot on, and the mask requires a power-of-two slot
        // count. Slots are not freed singly, so the first unused one proves that this PC has no
        // name yet.
        BridgeName& slot = interp_bridge().names[(i - 1615u * pc) & (kBridgeNameSlots - 1)];
        if (!slot.used) {
            slot.used = true;
            slot.pc = pc;
            snprintf(slot.text, sizeof slot.text, "interp@$%06X", pc);
            return slot.text;
        }
        if (slot.pc == pc) return slot.text;
    }
    // Once the table is full, new PCs share this text; those already named keep their own.
    return "interp@(table full)";
}

// ---- Between runs ----

void interp_set_deadline(uint64_t deadline) { interp_bridge().runs.deadline = deadline; }
uint32_t interp_last_resume_pc() { return interp_bridge().resume.pc; }
uint32_t interp_current_pc() { return g_snes && g_snes->bridge ? interp_bridge().runs.interp_pc & 0xFFFFFF : 0; }

uint32_t interp_take_wai() {
    uint32_t seen = interp_bridge().resume.wai_seen;
    interp_bridge().resume.wai_seen = 0;
    return seen;
}

// The row is written first because its from address is the resume PC about to be replaced.
void interp_record_resume(uint32_t pc, uint8_t reason, uint16_t s) {
    pc &= 0xFFFFFF;
    interp_record_resume_row(interp_bridge().resume.pc & 0xFFFFFF, pc, s, reason, kResumeKindSet);
    interp_bridge().resume.pc = pc;
}

static void clear_unwind() { interp_bridge().unwind = BridgeUnwind{}; }

// Clears the depths and flags that interp_bridge_enter would otherwise undo on its way out. The
// resume record and the replay are kept; interp_bridge_reset drops those too.
void interp_bridge_abandon_reset() {
    g_snes->in_interp = 0;
    interp_bridge().runs = BridgeRuns{};
    clear_unwind();
}

void interp_bridge_reset() {
    interp_bridge_abandon_reset();
    interp_replay_forget(&interp_bridge().replay);
    interp_bridge().resume = BridgeResume{};
}

InterpOutcome interp_bridge_enter(CpuState* state, uint32_t entry_pc, uint16_t entry_s, InterpMode mode,
                                  bool ends_at_rti) {
    entry_pc &= 0xFFFFFF;
    uint32_t saved_in_interp = g_snes->in_interp;
    g_snes->in_interp = 1;
    const bool scheduler = mode == InterpMode::kScheduler;
    if (scheduler) interp_bridge().runs.sched_depth++;
    uint16_t saved_entry_s = interp_bridge().runs.entry_s;
    uint32_t saved_entry_valid = interp_bridge().runs.entry_s_valid;
    uint32_t saved_run_sched = interp_bridge().runs.run_sched;
    interp_bridge().runs.interp_depth++;
    interp_bridge().runs.run_sched = scheduler;
    interp_bridge().runs.entry_s = entry_s;
    interp_bridge().runs.entry_s_valid = 1;
    const char* saved_name = g_callstack.current_name;
    const char* name = bridge_name(entry_pc);
    g_callstack.current_name = name;
    callstack_push_interp(name);

    InterpOutcome status = interp_bridge_run(state, entry_pc, entry_s, mode, ends_at_rti);

    // interp_current_pc now gives 0 rather than the ended run's last address.
    interp_bridge().runs.interp_pc = 0;
    callstack_pop_normal();
    interp_bridge().runs.interp_depth--;
    g_callstack.current_name = saved_name;
    interp_bridge().runs.entry_s = saved_entry_s;
    interp_bridge().runs.entry_s_valid = saved_entry_valid;
    interp_bridge().runs.run_sched = saved_run_sched;
    if (scheduler) {
        interp_bridge().runs.sched_depth--;
        // An unwind still armed when a scheduler run ends is dropped so that a later run cannot
        // consume it. A plain run leaves it armed for the scheduler run around it. yield_pc is in
        // the resume record, so it can still be printed after the clear.
        if (interp_bridge().unwind.armed) {
            clear_unwind();
            fprintf(stderr, "[interp_bridge] stale LLE yield unwind cleared at scheduler exit (pc=$%06X)\n",
                    interp_bridge().resume.yield_pc);
        }
    }
    g_snes->in_interp = saved_in_interp;
    return status;
}

// The 16-bit handler address widens to bank 0. The current S is passed as the entry S, and the
// last argument asks for the run to end at the handler's RTI.
InterpOutcome interp_run_handler(CpuState* state, uint16_t handler) {
    return interp_bridge_enter(state, handler, state->S, InterpMode::kPlain, true);
}

InterpOutcome interp_scheduler_slice(CpuState* state, uint32_t resume_pc) {
    return interp_bridge_enter(state, resume_pc, state->S, InterpMode::kScheduler, false);
}

