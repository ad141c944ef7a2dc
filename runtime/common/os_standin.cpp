/*
 * Gives the monotonic clock in whole milliseconds, dropping any fraction left over.
 */
#include <ctime>

#include "runtime/common/os.h"

uint64_t os_monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}
