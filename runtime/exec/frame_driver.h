// The frame and interrupt driver: one guest frame of the main CPU (NMI at
// its start, the main program in deadline-bounded slices, IRQs between
// slices, idle time skipped), and the render pass over the visible lines.
#pragma once
#include <cstdint>

#include "runtime/exec/bridge_record.h"

// The main program's position lives in the bridge record (interp_bridge().frame).

void interp_frame_run();
// The same frame ended early at deadline (before the frame's own), for a
// harness that only proves a loaded machine runs.
void interp_frame_run_until(uint64_t deadline);
bool interp_irq_asserted();
void interp_take_interrupt(uint16_t vector, uint64_t deadline);
void snes_render_visible_lines();
// The same pass drawing only lines 0, n, 2n ...; the journal and HDMA still
// run every line (a harness that only proves a loaded machine renders).
void snes_render_every_nth_line(int n);
void interp_frame_reset();
// The frame's deadline from the machine clock: the start of line 225.
uint64_t interp_frame_deadline();
// The main program's position from a saved state (version 11 and later).
void interp_frame_set_position(uint32_t resume_pc, uint8_t wai_wait);
// After the watchdog abandoned the frame: the bridge idle, and the program
// resumes at its resume PC with the registers it had there, not with those
// of the code the jump left.
void interp_frame_abandon();
