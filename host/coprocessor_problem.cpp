// A game whose chip cannot start would only show a black screen: say why.
#include "host/coprocessor_problem.h"

#include <cstdio>

#include "host/dialog.h"
#include "runtime/common/host_log.h"

void host_coprocessor_problem(const char* chip, const char* message) {
    char text[512];
    snprintf(text, sizeof text, "This game needs the %s chip, which could not be started: %s", chip, message);
    host_log("%s", text);
    dialog_show_warning("Coprocessor problem", text);
}
