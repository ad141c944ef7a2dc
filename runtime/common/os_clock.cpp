// Monotonic clocks and sleeping.
#include "runtime/common/os.h"

#include <cerrno>
#include <ctime>

uint64_t os_monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

uint64_t os_monotonic_ms() { return os_monotonic_ns() / 1000000ull; }

void os_sleep_ms(uint32_t ms) {
    timespec req;
    req.tv_sec = ms / 1000;
    req.tv_nsec = (long)(ms % 1000) * 1000000L;
    // Signals cut the sleep short; carry on with what is left.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}
