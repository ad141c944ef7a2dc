#include "runtime/exec/interp_bridge.h"

uint32_t g_in_interp = 0;
