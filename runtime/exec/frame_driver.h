// The frame and interrupt driver: one guest frame, and its rendering.
#pragma once

void interp_frame_run();
void interp_frame_reset();
void snes_render_visible_lines();
