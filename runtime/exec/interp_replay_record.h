// Recording a scheduler slice for the replay: started by a replayable run
// whose entry has no record, filled by the run loop's steps, made valid when
// the run ends quiescent at a spin (interp_replay_record.cpp).
#pragma once
#include <cstdint>

#include "runtime/exec/interp_replay.h"
#include "runtime/exec/interp_run_state.h"

struct Snes;

// A new record from the core at the run's entry, on the machine's board and
// ROM speed.
void interp_replay_begin_record(SliceReplay* replay, const ReplayCore& entry, const Snes* snes);

// After a recorded run's step of opcode op at pc, of cost CPU cycles and
// with the count of decoded reads before it: appends the step, or ends the
// recording at a step that a replay could not stand in for.
void interp_replay_record_step(InterpRun* run, uint32_t pc, uint8_t op, uint8_t action, uint32_t cost,
                               uint64_t decoded_before);

// The run ends quiescent at a spin: a record that holds every step of it
// becomes valid.
void interp_replay_end_at_spin(const InterpRun* run);
