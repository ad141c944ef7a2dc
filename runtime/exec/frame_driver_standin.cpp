/*
 * Empty bodies for three driver functions, so calling them changes nothing.
 */
#include "runtime/exec/frame_driver.h"

void interp_frame_run() {}
void interp_frame_reset() {}
void snes_render_visible_lines() {}
