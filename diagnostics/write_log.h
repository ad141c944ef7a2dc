// Write log and address watch: opt-in traces of the writes generated code
// makes. This build has the entry points only; they log nothing.
#pragma once
#include <cstdint>
#include <cstdio>

typedef void (*WlogDumpHook)(int lines, FILE* out);
extern WlogDumpHook g_wlog_dump_hook;

bool wlog_active();
void wlog_begin_call(const char* name);
void wlog_end_call();
void wlog_write(uint8_t bank, uint16_t address, uint16_t value, int width);
// Reads the address-watch settings once; true when the watch filter is on.
bool wlog_addr_init();
void wlog_addr(uint8_t bank, uint16_t address, uint16_t value, int width, const char* note);
void wlog_addr_wram(uint32_t offset, uint8_t value, const char* tag);
