#include "host/coprocessor_problem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/dialog.h"
#include "host/host_state.h"
#include "runtime/common/host_log.h"

static char g_problem_text[512];

void host_coprocessor_problem(const char* chip, const char* message) {
    snprintf(g_problem_text, sizeof g_problem_text, "This game needs the %s chip, which could not be started: %s",
             chip, message);
    host_log("coprocessor: %s", g_problem_text);
    fprintf(stderr, "%s\n", g_problem_text);
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver && strcmp(driver, "dummy") == 0) return;
    dialog_show_warning(g_window_title[0] ? g_window_title : "Tessera", g_problem_text);
}

const char* host_coprocessor_problem_text() { return g_problem_text; }
