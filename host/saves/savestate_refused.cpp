// Save states are not part of this build: every request fails with a line
// in the log.
#include "host/saves/savestate.h"

#include "runtime/common/host_log.h"

bool savestate_slot_save_load(bool save, int slot) {
    host_log("save states are not available in this build (%s slot %d)", save ? "save" : "load", slot);
    return false;
}

bool savestate_load_file(const char* path) {
    host_log("save states are not available in this build (%s)", path);
    return false;
}
