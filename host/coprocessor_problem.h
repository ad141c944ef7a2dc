// Tells the player that the cartridge's coprocessor could not be started.
#pragma once

void host_coprocessor_problem(const char* chip, const char* message);
