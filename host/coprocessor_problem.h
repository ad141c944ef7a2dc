// A cartridge whose coprocessor could not be started: the player is told
// why and the log keeps it; the machine then refuses the cartridge, so the
// game never starts on a black screen.
#pragma once

// The runtime's coprocessor_problem hook. Shows the message with a warning
// dialog, or only prints it on a headless run (SDL_VIDEODRIVER=dummy).
void host_coprocessor_problem(const char* chip, const char* message);
// The last message shown, "" when no coprocessor failed.
const char* host_coprocessor_problem_text();
