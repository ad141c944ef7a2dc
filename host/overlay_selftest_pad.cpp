// The overlay self-test's pad script: the virtual pad opens an overlay
// from the main loop, and from here it must close it within 40 pumps.
#include <SDL.h>

#include <cstdio>

#include "host/overlay.h"
#include "host/saves/rewind.h"
#include "host/statemenu.h"

OverlaySelftestPad g_overlay_selftest_pad = {nullptr, 0, 0, false};

static void set_button(int button, bool down) {
    SDL_JoystickSetVirtualButton(g_overlay_selftest_pad.joystick, button, down ? 1 : 0);
}

void overlay_selftest_pad_step(uint32_t pump) {
    OverlaySelftestPad& pad = g_overlay_selftest_pad;
    if (!pad.joystick || pad.mode < 1 || pad.mode > 2) return;
    switch (pump) {
    case 0: pad.opened |= 1u << (pad.mode - 1); break;
    case 2:
        for (int b = 0; b < 15; b++) set_button(b, false);
        break;
    case 6: set_button(pad.mode == 1 ? 12 : 13, true); break;
    case 9: set_button(pad.mode == 1 ? 12 : 13, false); break;
    case 14: set_button(0, true); break;
    case 40:
        fprintf(stderr, "[overlay_selftest_pad] FAIL: %s did not close from the pad within 40 pumps\n",
                pad.mode == 1 ? "save-state browser" : "rewind");
        pad.failed = true;
        if (pad.mode == 1) statemenu_close();
        else rewind_cancel_browse();
        break;
    default: break;
    }
}
