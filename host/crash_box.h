// The message box of a crash. The game's window goes with the crashed
// process, so the box is a process of its own: the program started again
// with only the window title and the box's text, which shows the box and
// ends when the player closes it. The crashed process ends at once, with
// its own status.
#pragma once

struct ReportWriter;

// Once the window is up: a crash from then on shows its box, where a
// screen can show one.
void crash_box_arm();
// The start that only shows a crash's box: true, with the box shown and
// closed, when argv asks for that.
bool crash_box_run(int argc, char** argv);
// What the battery save after a fatal end could not keep, as a box's
// last paragraph ("\n\nBattery RAM could not be saved this run: ..."),
// into w; nothing when it was kept. Allocates nothing.
void crash_box_put_loss(ReportWriter* w);
