// The address watch's settings over any texts: the input is the three
// values (TESSERA_WLOG_ADDR, TESSERA_WLOG_ADDR_CAP, TESSERA_WLOG_ADDR_HALT)
// one per line. Whatever they are, the watch is on only with a path, the
// path is a terminated string, and a halt names a work-RAM byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostics/write_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string fields[3];
    int field = 0;
    for (size_t i = 0; i < size && field < 3; i++) {
        if (data[i] == '\n') field++;
        else fields[field].push_back((char)data[i]);
    }
    WlogWatchSettings s = wlog_watch_parse(fields[0].c_str(), fields[1].c_str(), fields[2].c_str());
    if (memchr(s.path, 0, sizeof s.path) == nullptr) abort();
    if (s.on != (s.path[0] != 0)) abort();
    if (!s.on && (s.first != 0xFFFF || s.last != 0)) abort();
    if (s.halt_offset < -1 || s.halt_offset >= 0x20000) abort();
    return 0;
}
