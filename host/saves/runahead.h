// Run-ahead: after the real frame the machine is snapshotted, N more frames
// (1 to 4) run with the same input, the last is shown, and the snapshot is
// restored, so the picture is N frames ahead of the machine.
#pragma once
#include <cstdint>

// Phase 0: the real frame, before the snapshot (its lines are drawn and
// its raster journal consumed); phase 1: the frame to present.
typedef void (*RunaheadFrameCallback)(void* context, int phase);

// The frame count while run-ahead is on and a machine exists, else 0.
int runahead_active();
// Clamped to 0..4; a change is announced and starts its refusal count and
// its once-only messages afresh.
void runahead_set_frames(int32_t frames);
// TESSERA_RUNAHEAD, once at start-up after the configured value.
void runahead_configure_from_env();
void runahead_set_frame_callback(RunaheadFrameCallback callback, void* context);
// True when it ran the guest frame itself (and presented it through the
// callback); false when the caller must run an ordinary frame.
bool runahead_run_frame(uint32_t input);
void runahead_free();
