// The bridge core's bus in its step: the bridge's own accesses, reached
// without the callbacks, the plain-ROM read inline.
#pragma once
#include "runtime/common/hot_inline.h"
#include "runtime/exec/interp_run_state.h"
#include "runtime/exec/interp_step_path.h"

HOT_INLINE uint8_t cpu_bus_read8(BridgeCore* c, uint32_t address) {
    return interp_bus_read8_inline(static_cast<CpuState*>(c->context), address);
}

inline void cpu_bus_write8(BridgeCore* c, uint32_t address, uint8_t value) {
    interp_bus_write8(static_cast<CpuState*>(c->context), address, value);
}

inline bool cpu_bus_read16(BridgeCore* c, uint32_t low, uint32_t high, uint16_t* out) {
    return interp_bus_read16(static_cast<CpuState*>(c->context), low, high, out);
}

inline bool cpu_bus_write16(BridgeCore* c, uint32_t low, uint32_t high, uint16_t value, bool high_first) {
    return interp_bus_write16(static_cast<CpuState*>(c->context), low, high, value, high_first);
}
