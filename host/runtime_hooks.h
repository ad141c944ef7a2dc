// The host's side of the runtime's hooks table.
#pragma once

// Fills runtime/hooks.h with the host's audio lock and run-ahead query and
// with the diagnostics and mods entry points. Called first at start-up.
void host_fill_runtime_hooks();
