/*
 * Formats the message, cut at 511 characters, and hands it to the fatal record, then the hook if
 * set, then standard error, before exiting.
 */
#include "runtime/common/host_fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

static HostFatalHook g_host_fatal_hook = nullptr;

void host_fatal_set_hook(HostFatalHook hook) { g_host_fatal_hook = hook; }

void host_fatal(const char* fmt, ...) {
    char message[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    host_set_fatal(message);
    if (g_host_fatal_hook) g_host_fatal_hook(message);
    fprintf(stderr, "Error: %s\n", message);
    exit(1);
}
