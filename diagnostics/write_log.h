// Write log and address watch: opt-in traces of the writes generated code
// makes. The call log frames the writes of chosen calls with their
// registers; the watch lists every write into an address range and can
// stop the run when a work-RAM byte reaches a value.
#pragma once
#include <cstdint>
#include <cstdio>

typedef void (*WlogDumpHook)(int lines, FILE* out);
// The interpreter's recent-steps dump, run before a halt.
extern WlogDumpHook g_wlog_dump_hook;

// The call log (TESSERA_WLOG, TESSERA_WLOG_MAXCALLS).
struct WlogCallLog {
    int32_t open = -1;  // -1 until set up, then 1 with a stream, else 0
    FILE* stream = nullptr;
    uint32_t limit = 3;
    uint32_t logged = 0;  // calls closed after at least one write
    bool in_call = false;
    bool header_written = false;
    char name[80] = {};
    uint16_t a = 0, x = 0, y = 0;
    uint8_t m = 0, xf = 0, db = 0, pb = 0;
};
extern WlogCallLog g_wlog_call;

// The address watch's settings as read from the environment.
struct WlogWatchSettings {
    bool on = false;  // three fields and a path
    uint16_t first = 0xFFFF, last = 0;  // match nothing
    char path[512] = {};
    uint32_t cap = 2000000;
    int32_t halt_offset = -1;  // work-RAM offset, -1 for no halt
    uint8_t halt_min = 0;
};
// TESSERA_WLOG_ADDR, TESSERA_WLOG_ADDR_CAP and TESSERA_WLOG_ADDR_HALT; a
// null text counts as unset. Pure.
WlogWatchSettings wlog_watch_parse(const char* addr, const char* cap, const char* halt);

struct WlogWatch {
    WlogWatchSettings settings;
    FILE* stream = nullptr;
    uint32_t count = 0;  // watched writes, saturating
    bool state = false;     // register and direct-page columns
};
extern WlogWatch g_wlog_watch;

void wlog_init();
bool wlog_active();
void wlog_begin_call(const char* name);
void wlog_end_call();
void wlog_write(uint8_t bank, uint16_t address, uint16_t value, int width);
// Reads the address-watch settings once; true when the watch file is open.
bool wlog_addr_init();
void wlog_addr(uint8_t bank, uint16_t address, uint16_t value, int width, const char* tag);
void wlog_addr_wram(uint32_t offset, uint8_t value, const char* tag);
