// The save-state menu is not part of this build: it never opens.
#include "host/statemenu.h"

#include "runtime/common/host_log.h"

uint32_t statemenu_filter_buttons(uint32_t buttons) { return buttons; }

bool statemenu_try_open(uint32_t buttons) {
    static bool said = false;
    if ((buttons & 0x804) == 0x804 && !said) {
        host_log("save-state menu is not available in this build");
        said = true;
    }
    return false;
}
