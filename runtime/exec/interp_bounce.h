// The hand-off of an interpreted subroutine call to the generated function
// at its target (interp_bounce.cpp).
#pragma once
#include <cstdint>

#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_run_state.h"

// After the step of a call opcode op at site: true when the run goes on
// (the core at the call's continuation, at the target to interpret it, or
// at a consumed yield's resume PC); false when the run ends as *out says.
bool interp_bounce(InterpRun* run, uint32_t site, uint8_t op, InterpOutcome* out);
