// The interpreter bridge's globals that other units read.
#pragma once
#include <cstdint>

// 1 while a bridge run interprets guest code, 0 while a called generated
// function runs inside it.
extern uint32_t g_in_interp;
struct CpuState;

// 24-bit PC being interpreted; 0 outside a run and while a generated function runs.
extern uint32_t g_interp_pc;
// Nonzero when the slice's deadline has passed for this register context.
int interp_deadline_check(CpuState* state);
// Starts a yield unwind that resumes at the 24-bit address; returns 0x40000000.
uint32_t interp_yield(CpuState* state, uint32_t resume_pc);
