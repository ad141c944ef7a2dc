// The script player is not part of this build: --script is refused with a
// line in the log and the game runs without it.
#include "host/script.h"

#include "runtime/common/host_log.h"

bool script_load(const char* path) {
    host_log("script player is not available in this build (%s not run)", path);
    return false;
}
bool script_active() { return false; }
uint32_t script_step() { return 0; }
bool script_ended() { return false; }
bool script_timed_out() { return false; }
