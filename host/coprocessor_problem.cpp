#include "host/coprocessor_problem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/dialog.h"
#include "host/host_state.h"
#include "host/osd.h"
#include "runtime/common/host_log.h"

void host_coprocessor_problem(const char* chip, const char* message) {
    host_log("coprocessor problem: %s", chip);
    fprintf(stderr, "[%s] %s\n", chip, message);
    fflush(stderr);
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (!driver || strcmp(driver, "dummy") != 0)
        dialog_show_warning(g_window_title[0] ? g_window_title : "Tessera", message);
    // After the dialog, which may stay open for a while, so the line is
    // still up when the game starts.
    char line[64];
    snprintf(line, sizeof line, "%s parts will not work", chip);
    osd_show_toast(line, 10000);
}
