// The bridge core's step, its accesses the bridge bus's inline paths,
// compiled here once for the run loop and the replay.
#include "runtime/exec/interp_step.h"

template unsigned cpu_run_opcode_fetched<BridgeCore>(BridgeCore*, uint8_t);
