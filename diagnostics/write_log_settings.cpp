// The address watch's settings from their environment texts.
#include <cstdio>
#include <cstdlib>

#include "diagnostics/write_log.h"

WlogWatchSettings wlog_watch_parse(const char* addr, const char* cap, const char* halt) {
    WlogWatchSettings s;
    unsigned first = 0, last = 0;
    char path[512] = "";
    if (addr && sscanf(addr, "%x:%x:%511[^\n]", &first, &last, path) == 3 && path[0]) {
        s.on = true;
        s.first = (uint16_t)first;  // a bank given with the address is dropped
        s.last = (uint16_t)last;
        snprintf(s.path, sizeof s.path, "%s", path);
    }
    if (cap && *cap) s.cap = (uint32_t)strtol(cap, nullptr, 0);
    unsigned offset = 0, min = 0;
    if (halt && sscanf(halt, "%x:%x", &offset, &min) == 2 && offset < 0x20000) {
        s.halt_offset = (int32_t)offset;
        s.halt_min = (uint8_t)min;
    }
    return s;
}
