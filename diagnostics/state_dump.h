// State-dump bundles (not written in this build).
#pragma once
#include <cstdint>

int32_t state_dump(const char* directory, const char* prefix, const void* picture, int32_t row_bytes,
                   int32_t widescreen_margin, int32_t height, uint32_t frame);
