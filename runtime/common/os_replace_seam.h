// Where a test steps into a file's replacement at an instant no timing
// hits every time.
#pragma once

// Called, when set, between the making of a temporary and its lock (dir
// and name as the writer has them): the instant in which a cleaner at
// another copy's start can take or remove it.
extern void (*g_os_before_temporary_lock)(int dir, const char* name);
