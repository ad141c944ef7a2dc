// The bridge core's bus: the bridge's own accesses over the context the core
// carries, once, as the core's callbacks (set at a run's start) and as the
// overloads its step reaches them through without the callbacks, the
// plain-ROM read inline.
#pragma once
#include "runtime/common/hot_inline.h"
#include "runtime/exec/interp_run_state.h"
#include "runtime/exec/interp_step_path.h"

HOT_INLINE uint8_t interp_core_read8(void* context, uint32_t address) {
    return interp_bus_read8_inline(static_cast<CpuState*>(context), address);
}

inline void interp_core_write8(void* context, uint32_t address, uint8_t value) {
    interp_bus_write8(static_cast<CpuState*>(context), address, value);
}

inline bool interp_core_read16(void* context, uint32_t low, uint32_t high, uint16_t* out) {
    return interp_bus_read16(static_cast<CpuState*>(context), low, high, out);
}

inline bool interp_core_write16(void* context, uint32_t low, uint32_t high, uint16_t value, bool high_first) {
    return interp_bus_write16(static_cast<CpuState*>(context), low, high, value, high_first);
}

HOT_INLINE uint8_t cpu_bus_read8(BridgeCore* c, uint32_t address) { return interp_core_read8(c->context, address); }

inline void cpu_bus_write8(BridgeCore* c, uint32_t address, uint8_t value) {
    interp_core_write8(c->context, address, value);
}

inline bool cpu_bus_read16(BridgeCore* c, uint32_t low, uint32_t high, uint16_t* out) {
    return interp_core_read16(c->context, low, high, out);
}

inline bool cpu_bus_write16(BridgeCore* c, uint32_t low, uint32_t high, uint16_t value, bool high_first) {
    return interp_core_write16(c->context, low, high, value, high_first);
}
