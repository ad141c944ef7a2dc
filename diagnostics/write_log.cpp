#include "diagnostics/write_log.h"

#include "runtime/exec/interp_bridge.h"

WlogDumpHook g_wlog_dump_hook = interp_dump_recent;

bool wlog_active() { return false; }
void wlog_begin_call(const char*) {}
void wlog_end_call() {}
void wlog_write(uint8_t, uint16_t, uint16_t, int) {}
bool wlog_addr_init() { return false; }
void wlog_addr(uint8_t, uint16_t, uint16_t, int, const char*) {}
void wlog_addr_wram(uint32_t, uint8_t, const char*) {}
