// A closed terminal (SIGHUP) and the terminal's quit key (SIGQUIT) end the
// run the way SIGTERM does: through SDL's quit event, so that Autosave,
// battery RAM and the run report are written.
#pragma once

void host_install_quit_signals();
