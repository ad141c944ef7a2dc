#include "host/coprocessor_problem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/dialog.h"
#include "host/host_state.h"
#include "host/osd.h"
#include "runtime/common/host_log.h"

static char g_problem_text[1024];

void host_coprocessor_problem(const char* chip, const char* message) {
    snprintf(g_problem_text, sizeof g_problem_text, "%s", message);
    host_log("coprocessor: %s", g_problem_text);
    fprintf(stderr, "%s\n", g_problem_text);
    fflush(stderr);
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (!driver || strcmp(driver, "dummy") != 0)
        dialog_show_warning(g_window_title[0] ? g_window_title : "Tessera", g_problem_text);
    // After the dialog, which may stay open for a while, so the line is
    // still up when the game starts.
    char line[64];
    snprintf(line, sizeof line, "%s parts will not work", chip);
    osd_show_toast(line, 10000);
}

const char* host_coprocessor_problem_text() { return g_problem_text; }
