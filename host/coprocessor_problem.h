// What the player is told when the cartridge's coprocessor cannot do its
// part: a warning dialog, an on-screen line once the game runs, and the
// message on standard error for headless runs.
#pragma once

void host_coprocessor_problem(const char* chip, const char* message);
