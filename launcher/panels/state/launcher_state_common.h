// What the state-model files share: clamping, list tests, cycling through a
// fixed list of values.
#pragma once
#include <cstdint>
#include <cstring>

#include "launcher/panels/common/launcher_context.h"

inline int launcher_clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// NaN falls to the bottom of the range.
inline float launcher_clamp_float(float v, float lo, float hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

inline bool launcher_list_given(const void* list, int32_t count) { return list && count >= 1; }

inline void launcher_flip(int32_t* cell) { *cell = *cell ? 0 : 1; }

// The value after current in values, wrapping; missing when current is not
// in the list.
inline int launcher_next_in(const int* values, int count, int current, int missing) {
    for (int i = 0; i < count; i++) {
        if (values[i] == current) return values[(i + 1) % count];
    }
    return missing;
}

inline bool launcher_value_in(const int* values, int count, int current) {
    for (int i = 0; i < count; i++) {
        if (values[i] == current) return true;
    }
    return false;
}

// Index into a list of count entries: < 0 the first, past the end the last.
inline int launcher_list_entry(int index, int count) { return launcher_clamp(index, 0, count - 1); }

// The next index of a wrapping list; a negative index steps from 0.
inline int launcher_list_next(int index, int count) { return ((index < 0 ? 0 : index) + 1) % count; }

inline bool launcher_is_system(const LauncherContext* ctx, const char* id) {
    return ctx->descriptor && ctx->descriptor->id && strcmp(ctx->descriptor->id, id) == 0;
}
