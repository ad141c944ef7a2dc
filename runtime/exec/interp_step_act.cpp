// What a run does after a step that stopped or waited the core, or whose
// opcode acts.
#include "runtime/exec/interp_step_act.h"

#include "runtime/exec/aot_dispatch.h"
#include "runtime/exec/interp_bounce.h"
#include "runtime/exec/interp_observer.h"
#include "runtime/exec/interp_step.h"
#include "runtime/hooks.h"

bool interp_act_on_step(InterpRun* run, uint32_t pc, uint8_t op, uint8_t action, InterpOutcome* out) {
    Cpu& cpu = run->cpu;
    if (cpu.stopped) {
        // STP halts the CPU until a reset: every later slice resumes on the
        // STP itself, so the halt outlives the run's fresh core.
        *out = interp_exit_with_resume(run, pc, kResumeQuiescent);
        return false;
    }
    if (cpu.waiting) {
        cpu.waiting = 0;
        if (run->scheduler) {
            interp_bridge().resume.wai_seen = 1;
            *out = interp_exit_with_resume(run, interp_core_pc(&cpu), kResumeWai);
            return false;
        }
    }
    if (run->ends_at_rti && (action & kActRti)) {
        interp_finish_exit(run);
        *out = kInterpFinished;
        return false;
    }
    if (action & kActIndirectJump) {
        interp_store_context(&cpu, run->state);
        uint32_t target = interp_core_pc(&cpu);
        if (!aot_has_entry(run->state, target)) interp_report_gap(run->state, pc, target, kCoverageGotoGap);
    }
    if (action & kActCall) return interp_bounce(run, pc, op, out);
    return true;
}
