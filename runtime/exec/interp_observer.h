// What looks at a run's every step: the opt-in traces and watches of the
// options record, and coverage. Whether a run is observed is decided once,
// at its start; the run loop of a run that is not has none of it.
#pragma once
#include <cstdint>

#include "runtime/exec/interp_run_state.h"
#include "runtime/hooks.h"

// The step as the observer saw it before the core ran it.
struct ObservedStep {
    uint32_t pc;
    uint64_t master;
    uint16_t d, s;
    uint8_t op, mx, e;
};

// At the start of a run: whether the watch covers it (its entry line
// printed), then whether anything observes its steps; an observed run
// interprets every step, never replaying a recorded slice.
void interp_observe_entry(InterpRun* run);
bool interp_observer_wanted(const InterpRun* run);

// Before the core's step of op at pc, and after its time is accounted.
void interp_observe_before(InterpRun* run, uint32_t pc, uint8_t op, ObservedStep* step);
void interp_observe_after(InterpRun* run, const ObservedStep& step, uint32_t cost);

// Coverage's note of a transfer of the kind from site to a target with no
// generated function.
void interp_report_gap(const CpuState* state, uint32_t site, uint32_t target, CoverageGapKind kind);
