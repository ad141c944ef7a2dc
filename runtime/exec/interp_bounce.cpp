// An interpreted JSR, JSL or JSR (a,X) whose target has a generated
// function calls it, and the run goes on at the continuation; how the
// function came back (a return, a non-local return, a yield unwind) decides
// whether the run goes on or ends.
#include "runtime/exec/interp_bounce.h"

#include <cstdio>

#include "runtime/common/frame_count.h"
#include "runtime/common/runtime_options.h"
#include "runtime/exec/aot_dispatch.h"
#include "runtime/exec/interp_diag.h"
#include "runtime/exec/interp_observer.h"
#include "runtime/exec/interp_step.h"
#include "runtime/machine/snes.h"

namespace {

constexpr int kContainedBailReports = 8;

void set_core_pc(Cpu* cpu, uint32_t pc) {
    cpu->PB = (uint8_t)(pc >> 16);
    cpu->PC = (uint16_t)pc;
}

// Whether the call goes to generated code, or its target is interpreted.
bool calls_generated(InterpRun* run, uint32_t site, uint32_t target, uint8_t op) {
    const RuntimeOptions& o = g_runtime_options;
    CpuState* state = run->state;
    const bool has = aot_has_entry(state, target);
    if (!has) interp_report_gap(state, site, target, kCoverageCallGap);
    // Scheduler runs hand off only with the LLE bounce on.
    const bool bounces = !run->scheduler || o.lle_bounce;
    if (!bounces) return false;
    const bool excluded = (o.interp_target_set && (target & 0x7FFFFF) == (o.interp_target & 0x7FFFFF)) ||
                          interp_target_listed(target);
    if (has && !excluded) return true;
    if (run->watched)
        fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X (interp into target) sp=$%04X\n", op, site, target,
                run->cpu.S);
    return false;
}

// The generated function, with the bridge's run records as it expects them
// around the call.
uint32_t call_generated(InterpRun* run, uint32_t site, uint32_t target, uint8_t op) {
    CpuState* state = run->state;
    if (interp_bridge().bus.pending_apu_cycles >= g_runtime_options.apu_flush_threshold) interp_apu_flush(state);
    int32_t saved_owner = interp_bridge().runs.bounce_owner_depth;
    uint32_t saved_in_interp = g_snes->in_interp;
    interp_bridge().runs.bounce_owner_depth = interp_bridge().runs.interp_depth;
    g_snes->in_interp = 0;
    interp_bridge().unwind.deadline_fired = 0;
    interp_record_edge(site, target, kEdgeAotCall, op, run->cpu.S);
    interp_bridge().runs.interp_pc = 0;
    interp_fold_counters(run);
    uint32_t result = aot_call(state, target, op == 0x22 ? 3 : 2);
    g_snes->in_interp = saved_in_interp;
    interp_bridge().runs.bounce_owner_depth = saved_owner;
    interp_load_registers(&run->cpu, state);
    return result;
}

// The function came back without a yield unwind in flight, with result 1
// (a non-local return) or another status.
bool after_plain_return(InterpRun* run, uint32_t site, uint32_t target, uint16_t sp_pre, uint32_t result,
                        uint32_t continuation, InterpOutcome* out) {
    Cpu& cpu = run->cpu;
    const bool plain = !run->scheduler;
    const bool outermost = interp_bridge().runs.interp_depth == 1;
    if (result == 1) {
        uint16_t above = (uint16_t)(cpu.S - run->entry_s);
        if (plain && above >= 1 && above <= 32767) {
            interp_store_context(&cpu, run->state);
            *out = outermost ? kInterpFinished : kInterpReturnedPast;
            return false;
        }
        set_core_pc(&cpu, continuation);
        return true;
    }
    if (!plain) {
        BridgeTallies& t = interp_bridge().tallies;
        if (t.contained_bails < kContainedBailReports) {
            t.contained_bails++;
            fprintf(stderr,
                    "[interp_bridge] yield-mode NLR exit (non-unwind) _air=%d target=$%06X frame=%d site=$%06X "
                    "sp_pre=$%04X sp=$%04X s_enter=$%04X - contained bail\n",
                    (int)result, target, (int)g_frame_counter, site, sp_pre, run->state->S, run->entry_s);
        }
        interp_finish_exit(run);
        *out = kInterpStopped;
        return false;
    }
    interp_store_context(&cpu, run->state);
    *out = outermost ? kInterpFinished : kInterpCalleeEnded;
    return false;
}

// A yield unwind is in flight: it ends the run, or, owned by this run, is
// consumed and the run goes on at the yield's resume PC.
bool after_unwind(InterpRun* run, uint32_t site, uint32_t target, uint8_t op, uint16_t sp_pre, InterpOutcome* out) {
    Cpu& cpu = run->cpu;
    BridgeUnwind& unwind = interp_bridge().unwind;
    BridgeResume& resume = interp_bridge().resume;
    if (unwind.by_deadline) {
        if (run->scheduler) {
            interp_record_resume_row(resume.pc & 0xFFFFFF, resume.yield_pc, cpu.S, kResumeDeadlineUnwind,
                                     kResumeKindSet);
            resume.pc = resume.yield_pc;
            unwind = BridgeUnwind{};
        }
        interp_finish_exit(run);
        *out = kInterpFinished;
        return false;
    }
    if (unwind.owner != interp_bridge().runs.interp_depth) {
        interp_store_context(&cpu, run->state);
        *out = kInterpFinished;
        return false;
    }
    uint32_t yield_pc = resume.yield_pc;
    interp_record_resume_row(site, yield_pc, cpu.S, kResumeYieldUnwind, kResumeKindUnwindConsume);
    unwind = BridgeUnwind{};
    interp_record_edge(site, yield_pc, kEdgeExternal, op, cpu.S);
    interp_yield_stack_diag(target, sp_pre, cpu.S, yield_pc);
    if (run->watched)
        fprintf(stderr, "[ibr] yield-unwind -> $%06X sp=$%04X yield_pc=$%06X sched=%d depth=%d\n", yield_pc, cpu.S,
                yield_pc, interp_bridge().runs.sched_depth, interp_bridge().runs.interp_depth);
    set_core_pc(&cpu, yield_pc);
    return true;
}

}  // namespace

bool interp_bounce(InterpRun* run, uint32_t site, uint8_t op, InterpOutcome* out) {
    Cpu& cpu = run->cpu;
    CpuState* state = run->state;
    const uint32_t target = interp_core_pc(&cpu);
    interp_store_context(&cpu, state);
    if (!calls_generated(run, site, target, op)) return true;

    const uint16_t sp_pre = state->S;
    const uint32_t result = call_generated(run, site, target, op);
    if (run->watched)
        fprintf(stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X sp_pre=$%04X aot_ret=%d sp_post=$%04X\n", op, site,
                target, sp_pre, (int)result, state->S);
    const uint32_t length = op == 0x22 ? 4 : 3;
    const uint32_t continuation = (site + length + aot_inline_bytes(target)) & 0xFFFFFF;
    if (result == 0) {
        set_core_pc(&cpu, continuation);
        return true;
    }
    if (!interp_bridge().unwind.armed) return after_plain_return(run, site, target, sp_pre, result, continuation, out);
    return after_unwind(run, site, target, op, sp_pre, out);
}
