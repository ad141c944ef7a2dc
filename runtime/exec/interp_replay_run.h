// Recording a scheduler slice and replaying a recorded one, for the run
// loop (interp_replay.cpp).
#pragma once
#include <cstdint>

#include "runtime/exec/interp_bridge.h"
#include "runtime/exec/interp_run_state.h"

// At the start of a replayable run: when the record was made from the
// run's entry, the slice is replayed; true when the replay ended the run
// (*out says how), false when a live step diverged and the run goes on
// interpreting from the core's state. Otherwise a new record starts.
bool interp_replay_or_record(InterpRun* run, InterpOutcome* out);

// After a recorded run's step of opcode op at pc, of cost CPU cycles and
// with the count of decoded reads before it: appends the step, or ends the
// recording at a step that a replay could not stand in for.
void interp_replay_record_step(InterpRun* run, uint32_t pc, uint8_t op, uint8_t action, uint32_t cost,
                               uint64_t decoded_before);

// The run ends quiescent at a spin: a record that holds every step of it
// becomes valid.
void interp_replay_end_at_spin(const InterpRun* run);
