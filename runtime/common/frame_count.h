// The frame count: frames the machine has run, 0 during the first frame.
// The machine's frame road advances it; every layer stamps its records with
// it, so it lives below them all.
#pragma once
#include <cstdint>

extern uint32_t g_frame_counter;
