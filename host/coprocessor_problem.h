// A cartridge whose coprocessor cannot do its part: the player is told why
// and the log keeps it. A SuperFX that cannot start makes the machine
// refuse the cartridge, so the game never starts on a black screen; a
// DSP-1 without its firmware lets the game run on.
#pragma once

// The runtime's coprocessor_problem hook. Shows the message with a warning
// dialog, or only prints it on a headless run (SDL_VIDEODRIVER=dummy), and
// puts an on-screen line up for when the game runs.
void host_coprocessor_problem(const char* chip, const char* message);
// The last message shown, "" when no coprocessor failed.
const char* host_coprocessor_problem_text();
