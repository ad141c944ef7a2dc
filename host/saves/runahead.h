// Run-ahead: look-ahead frames replayed from a snapshot.
#pragma once
#include <cstdint>

// Non-zero while run-ahead is switched on and a machine exists.
int runahead_active();
void runahead_set_frames(int32_t frames);
void runahead_configure_from_env();
// True when it ran the guest frame itself.
bool runahead_run_frame(uint32_t input);
void runahead_free();
