// SIGTERM, SIGINT, a closed terminal (SIGHUP) and the terminal's quit key
// (SIGQUIT) end the run the way closing the window does, whenever they
// come: Autosave, battery RAM and the run report are written. From the
// program's first step each is noted, so none is lost to the quit events
// start-up drops; SDL also hears it as its quit event, which ends the
// launcher and the loops that wait on events.
#pragma once

void host_install_quit_signals();
// Whether a quit signal came; the main loop and the overlays end on it.
bool host_quit_signalled();
