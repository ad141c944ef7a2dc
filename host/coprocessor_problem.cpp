#include "host/coprocessor_problem.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "host/dialog.h"
#include "runtime/common/host_fatal.h"
#include "runtime/common/host_log.h"

void host_coprocessor_problem(const char* chip, const char* message) {
    char text[512];
    snprintf(text, sizeof text, "This game needs the %s chip, which could not be started: %s", chip, message);
    host_log("%s", text);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !strcmp(driver, "offscreen")) host_fatal("%s", text);
    fprintf(stderr, "%s\n", text);
    dialog_show_warning("Coprocessor missing", text);
}
