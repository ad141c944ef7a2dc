// The rewind ring and its filmstrip.
#pragma once
#include <cstdint>

void rewind_set_host_settings(bool enabled, int32_t depth, int32_t interval);
void rewind_init();
void rewind_free();
void rewind_push();
// False when there is nothing to browse.
bool rewind_begin_browse();
