/*
 * Calls the condition about every 20 ms until the limit passes.
 */
#include "tests/support/wait_until.h"

#include <unistd.h>

#include "runtime/common/os.h"

bool wait_until(const std::function<bool()>& done, int limit_seconds) {
    for (uint64_t start = os_monotonic_ms(); os_monotonic_ms() - start < (uint64_t)limit_seconds * 1000;) {
        if (done()) return true;
        usleep(20000);
    }
    // Catches a condition met during the last sleep.
    return done();
}
