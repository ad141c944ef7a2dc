// The interpreter bridge's globals that other units read.
#pragma once
#include <cstdint>

// 1 while a bridge run interprets guest code, 0 while a called generated
// function runs inside it.
extern uint32_t g_in_interp;
