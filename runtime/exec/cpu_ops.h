// Core-internal: executes one opcode whose byte has been fetched.
#pragma once
#include "runtime/exec/cpu.h"

void cpu_execute(Cpu* cpu, uint8_t opcode);
