// TESSERA_DSPOUT: every stereo frame the S-DSP puts out from the second
// frame on, written raw to a file (left then right, signed 16-bit
// little-endian, 32,040 per second), whatever the sound device takes.
#pragma once

struct Dsp;

// At the end of each frame's road: the first opens the file and taps the
// S-DSP, every later one writes what it made since. Nothing without the
// switch or without an S-DSP.
void dsp_output_dump_frame(Dsp* dsp);
// The run's end: writes what waits and closes the file; a failed write or
// close is said.
void dsp_output_dump_finish();
// Whether the dump asked for could not be written whole: its file would not
// open, or a write or the close failed.
bool dsp_output_dump_failed();
// A new build of the machine takes its own switch: a dump opened by the
// last one is finished.
void dsp_output_dump_restart();
