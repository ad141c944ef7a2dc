// Run-ahead is not part of this build: frames always run directly.
#include "host/saves/runahead.h"

#include "runtime/common/host_log.h"

int runahead_active() { return 0; }
void runahead_set_frames(int32_t frames) {
    if (frames > 0) host_log("run-ahead is not available in this build (RunAhead=%d ignored)", frames);
}
void runahead_configure_from_env() {}
bool runahead_run_frame(uint32_t) { return false; }
void runahead_free() {}
