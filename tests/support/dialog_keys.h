// Answering a GTK dialog (zenity's) with xdotool keys. Keys can come
// before GTK is ready for them on a busy machine, and a confirming key
// before it has taken the ones before (a typed path is completed as it is
// typed), so the confirming key is pressed again, and everything is sent
// again, while that same dialog stays.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/xvfb_session.h"

// Waits for a dialog of that title (of a process other than other_than
// when given), focuses it, runs the xdotool argument vectors in it and
// presses the confirming key until it closes, for 60 s at most. True once
// it has closed.
bool dialog_answer(const XvfbSession& server, const std::string& title,
                   const std::vector<std::vector<std::string>>& keys, const char* confirm, pid_t other_than = 0);
// Types the path into the file dialog of that title and confirms it; an
// open dialog takes it in its location bar (Ctrl+L), a save dialog in its
// name field.
bool dialog_enter_path(const XvfbSession& server, const std::string& title, const std::string& path,
                       bool location_bar);
