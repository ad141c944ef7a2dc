// Generated code's side of the deadline protocol: whether a slice's
// deadline has passed, and the yield that unwinds to the interpreter run
// that owns the bounce.
#include <cstdio>

#include "runtime/common/frame_count.h"
#include "runtime/common/runtime_options.h"
#include "runtime/exec/callstack.h"
#include "runtime/exec/interp_bridge.h"
#include "runtime/machine/cpu_state.h"

namespace {
// Caps on the lines each diagnostic prints; the running tallies live in the bridge's record.
constexpr int kDeadlineFiredLines = 4, kDeadlineSuppressedLines = 8;
}  // namespace

// Returns 1 when generated code must unwind, 0 when it may go on. A deadline of 0 means none is
// set. Passing it is not enough: a scheduled slice must be running and a run must own the bounce,
// or nobody would receive the unwind. With a deadline of 1000, a clock of 1000 already counts as
// passed.
int interp_deadline_check(CpuState* state) {
    if (!state) return 0;
    bool passed = interp_bridge().runs.deadline != 0 && state->master_clock >= interp_bridge().runs.deadline;
    if (passed && interp_bridge().runs.sched_depth > 0 && interp_bridge().runs.bounce_owner_depth > 0) {
        // Stays set until interp_yield copies it into by_deadline, which is how the owner can tell
        // a deadline yield from another one.
        interp_bridge().unwind.deadline_fired = 1;
        int& lines = interp_bridge().tallies.deadline_fired_lines;
        if (g_runtime_options.deadline_diag && lines < kDeadlineFiredLines) {
            lines++;
            fprintf(stderr,
                    "[deadline_diag] FIRED master=%llu deadline=%llu sched=%d bounce=%d S=%04X X=%04X Y=%04X DB=%02X "
                    "D=%04X PB=%02X m=%u x=%u\n",
                    (unsigned long long)state->master_clock, (unsigned long long)interp_bridge().runs.deadline,
                    interp_bridge().runs.sched_depth, interp_bridge().runs.bounce_owner_depth, state->S, state->X, state->Y,
                    state->DB, state->D, state->PB, state->flag_m, state->flag_x);
        }
        return 1;
    }
    // Past the deadline, but no slice or no bounce owner: the diagnostic is the only effect, and
    // the caller is still told to carry on.
    if (passed) {
        int& lines = interp_bridge().tallies.deadline_suppressed_lines;
        if (g_runtime_options.deadline_diag && lines < kDeadlineSuppressedLines) {
            lines++;
            fprintf(stderr,
                    "[deadline_diag] past deadline but suppressed: sched_depth=%d bounce_owner_depth=%d master=%llu "
                    "deadline=%llu\n",
                    interp_bridge().runs.sched_depth, interp_bridge().runs.bounce_owner_depth,
                    (unsigned long long)state->master_clock, (unsigned long long)interp_bridge().runs.deadline);
        }
    }
    return 0;
}

// Arms the unwind and returns the status word that carries it. The resume address and the owner's
// depth travel in the bridge, not in the return value. A null state is accepted; the stack pointer
// is then recorded as 0.
uint32_t interp_yield(CpuState* state, uint32_t resume_pc) {
    resume_pc &= 0xFFFFFF;
    const OptionRange& trap = g_runtime_options.trap_yield;
    if (trap.set && resume_pc >= trap.lo && resume_pc <= trap.hi) {
        fprintf(stderr, "[trap-yield] f%d resume=$%06X S=$%04X func=%s deadline=%d depth=%d\n", (int)g_frame_counter,
                resume_pc, state ? state->S : 0, g_callstack.current_name ? g_callstack.current_name : "?",
                (int)interp_bridge().unwind.deadline_fired, interp_bridge().runs.bounce_owner_depth);
        fflush(stderr);
    }
    uint16_t entry_s = 0;
    uint8_t frame_size = 0;
    callstack_take_return_handshake(&entry_s, &frame_size);
    // Recorded before the fields below change: when an unwind is already armed, the row needs its
    // old yield_pc as the origin, otherwise 0.
    interp_record_resume_row(interp_bridge().unwind.armed ? interp_bridge().resume.yield_pc : 0, resume_pc, state ? state->S : 0,
                             kResumeYieldPrimitive, kResumeKindUnwindArm);
    // The current bounce depth names the run this unwind belongs to.
    interp_bridge().unwind.owner = interp_bridge().runs.bounce_owner_depth;
    // Must be copied before deadline_fired is cleared below, or each yield would look like one
    // without a deadline.
    interp_bridge().unwind.by_deadline = interp_bridge().unwind.deadline_fired;
    interp_bridge().unwind.armed = 1;
    interp_bridge().resume.yield_pc = resume_pc;
    interp_bridge().unwind.deadline_fired = 0;
    return kInterpYieldStatus;
}
