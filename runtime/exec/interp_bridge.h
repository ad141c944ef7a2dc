// Interpreter bridge state read by the machine.
#pragma once
#include <cstdint>

// 1 while a bridge run is active, 0 while a bounced generated function runs.
extern uint32_t g_in_interp;
