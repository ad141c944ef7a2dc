// TESSERA_CRASH_TEST: fires the crash path at will, each signal for real.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "diagnostics/crash_handlers.h"
#include "runtime/common/host_fatal.h"
#include "runtime/common/host_log.h"

namespace {

constexpr uint32_t kDrillFiresAt = 120;

int g_drill_armed = -1;
const char* g_drill_mode = nullptr;
uint32_t g_drill_calls = 0;

// Reading past the end of a mapped empty file.
__attribute__((noinline)) void drill_bus() {
    int fd = memfd_create("tessera-crash-drill", 0);
    void* page = fd >= 0 ? mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (page == MAP_FAILED) {
        raise(SIGBUS);
        return;
    }
    volatile const uint8_t* byte = static_cast<const uint8_t*>(page);
    (void)*byte;
}

__attribute__((noinline, no_sanitize("undefined"))) void drill_fpe() {
    volatile int zero = 0, one = 1;
    one = one / zero;
}

// A limit no stack reaches.
__attribute__((noinline)) uint64_t drill_stack(uint64_t depth) {
    if (depth > (1ull << 40)) return 0;
    volatile uint8_t pad[1024];
    pad[depth % sizeof pad] = (uint8_t)depth;
    return drill_stack(depth + 1) + pad[0];
}

}  // namespace

// The null store stays in this function, so the first frames of its
// backtrace name it.
__attribute__((no_sanitize("undefined"))) void crash_test_drill() {
    if (g_drill_armed < 0) {
        g_drill_mode = getenv("TESSERA_CRASH_TEST");
        g_drill_armed = g_drill_mode && *g_drill_mode ? 1 : 0;
    }
    if (!g_drill_armed || ++g_drill_calls < kDrillFiresAt) return;
    host_log("TESSERA_CRASH_TEST firing (mode=%s)", g_drill_mode);
    const char* mode = g_drill_mode;
    if (!strcmp(mode, "die")) host_fatal("TESSERA_CRASH_TEST=die drill");
    if (!strcmp(mode, "abort")) abort();
    if (!strcmp(mode, "bus")) drill_bus();
    if (!strcmp(mode, "ill")) __builtin_trap();
    if (!strcmp(mode, "fpe")) drill_fpe();
    if (!strcmp(mode, "stack")) drill_stack(0);
    volatile uint32_t* volatile target = nullptr;
    *target = 0xDEAD;
}
