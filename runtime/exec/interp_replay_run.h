// Replaying a recorded scheduler slice, for the run loop.
#pragma once
#include <cstdint>

#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_run_state.h"

// At the start of a replayable run: when the record was made from the
// run's entry, the slice is replayed; true when the replay ended the run
// (*out says how), false when a live step diverged and the run goes on
// interpreting from the core's state. Otherwise a new record starts.
bool interp_replay_or_record(InterpRun* run, InterpOutcome* out);
