/*
 * Defines the global settings object, zero-initialised, with no file read.
 */
#include "host/host_config.h"

HostConfig g_config;
