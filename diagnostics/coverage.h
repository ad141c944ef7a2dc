// Coverage capture settings as the host hands them over.
#pragma once
#include <cstdint>

// expose flag, configured capture (-1/0/1), launch override (-1/0/1).
void coverage_configure(int32_t expose, int32_t configured_capture, int32_t launch_override);
