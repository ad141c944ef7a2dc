// Rewind is not part of this build: nothing is captured, and asking for the
// filmstrip says so once.
#include "host/saves/rewind.h"

#include "runtime/common/host_log.h"

void rewind_set_host_settings(bool, int32_t, int32_t) {}
void rewind_init() {}
void rewind_free() {}
void rewind_push() {}
bool rewind_begin_browse() {
    static bool said = false;
    if (!said) host_log("rewind is not available in this build");
    said = true;
    return false;
}
