/*
 * Declares a yes-or-no comparison of a stored path with another.
 */
#pragma once
#include <cstddef>
bool launcher_same_path(const char* stored, const char* path);
