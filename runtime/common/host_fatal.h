// The one way out of the process after an unrecoverable failure: records
// the message as the fatal text, lets the host show it, prints
// "Error: <message>" on standard error and exits with code 1.
#pragma once
#include "runtime/common/host_log.h"

[[noreturn]] void host_fatal(const char* fmt, ...) TESSERA_PRINTF(1, 2);

// The host installs a hook that shows the message to the player (a message
// box) before the process ends; null removes it.
typedef void (*HostFatalHook)(const char* message);
void host_fatal_set_hook(HostFatalHook hook);
