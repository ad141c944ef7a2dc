// The plain Cpu's step: the bus through its callbacks.
#include "runtime/cpu/cpu_step.h"

unsigned runOpcode(Cpu* c) { return cpu_run_opcode(c); }

unsigned runOpcodeFetched(Cpu* c, uint8_t op) { return cpu_run_opcode_fetched(c, op); }
