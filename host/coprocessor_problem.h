// Tells the player that a coprocessor the game needs could not be started.
#pragma once

// Logs the problem and shows it in a warning; without a display it is
// printed and the run ends with code 1.
void host_coprocessor_problem(const char* chip, const char* message);
