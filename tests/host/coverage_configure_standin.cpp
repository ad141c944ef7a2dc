/*
 * Defines coverage_configure with an empty body, so its three arguments are ignored.
 */
#include "diagnostics/coverage.h"

void coverage_configure(int32_t, int32_t, int32_t) {}
