#include "diagnostics/state_dump.h"

#include <cstdio>

int32_t state_dump(const char*, const char*, const void*, int32_t, int32_t, int32_t, uint32_t) {
    fprintf(stderr, "[state-dump] not available in this build\n");
    return 1;
}
