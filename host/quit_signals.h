// SIGTERM, SIGINT, a closed terminal (SIGHUP) and the terminal's quit key
// (SIGQUIT) end the run the way closing the window does, whenever they
// come: Autosave, battery RAM and the run report are written. From the
// program's first step each is noted, so none is lost to the quit events
// start-up drops; SDL also hears it as its quit event, which ends the
// launcher and the loops that wait on events, and a box on screen (a
// dialog, a message box) closes as if cancelled. Repeats change nothing:
// the shutdown writes go on. An end that takes longer than
// kQuitShutdownSeconds from the first signal is cut short, after the
// battery RAM is saved as a crash saves it.
#pragma once

constexpr unsigned kQuitShutdownSeconds = 30;

void host_install_quit_signals();
// Whether a quit signal came; the main loop and the overlays end on it.
bool host_quit_signalled();
// Readable once a quit signal came (-1 before the signals are installed),
// for waits on a child, which no signal ends.
int host_quit_fd();
// The quit signal of the run and the repeats after it, in the log, once:
// the run's last word wherever it ended.
void host_log_quit_signals();
