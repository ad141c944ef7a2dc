// The overlay self-test's virtual pad and its scripts: held gestures open
// an overlay from the main loop, and inside the overlay the pad must close
// it within 40 pumps.
#include <SDL.h>

#include <cstdio>

#include "host/overlay.h"
#include "host/saves/rewind.h"
#include "host/statemenu.h"

// Plays two fixed scripts on an SDL virtual joystick and keeps their state in this one shared
// object. Attaching comes first, since the script functions do nothing without a joystick. The
// per-frame function starts a gesture and sets the mode; the per-pump function then marks that
// mode as opened, lets the gesture go and plays the closing presses. Frame start + 120 gives the
// verdict from the opened bits and the failed flag, which nothing here clears.
OverlaySelftestPad g_overlay_selftest_pad = {nullptr, 0, 0, false};

// SDL's controller button values serve directly as button indexes, from 0 (A) to 14 (d-pad right).
constexpr int kSelftestPadButtons = 15;

// SDL applies the state at its next joystick update, not at once. Callers check the joystick
// first.
static void set_button(int button, bool down) {
    SDL_JoystickSetVirtualButton(g_overlay_selftest_pad.joystick, button, down ? 1 : 0);
}

void overlay_selftest_pad_attach() {
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 6;
    desc.nbuttons = kSelftestPadButtons;
    desc.name = "tessera self-test pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    fprintf(stderr, "[overlay_selftest_pad] virtual gamepad %s\n", joystick ? "attached" : "FAILED to attach");
    g_overlay_selftest_pad.joystick = joystick;
    // Without a joystick the frame script returns early and prints no verdict, so the flag has to
    // carry the failure.
    if (!joystick) g_overlay_selftest_pad.failed = true;
}

bool overlay_selftest_pad_is(int32_t joystick_id) {
    // SDL gives -1 for a null joystick, which would match an id of -1 without the first test.
    return g_overlay_selftest_pad.joystick && SDL_JoystickInstanceID(g_overlay_selftest_pad.joystick) == joystick_id;
}

void input_release_virtual_pad() {
    if (!g_overlay_selftest_pad.joystick) return;
    for (int b = 0; b < kSelftestPadButtons; b++) set_button(b, false);
}

void overlay_selftest_pad_frame(uint32_t frame, uint32_t start) {
    OverlaySelftestPad& pad = g_overlay_selftest_pad;
    if (!pad.joystick) return;
    if (frame == start) {
        fprintf(stderr, "[overlay_selftest_pad] frame %u: holding Select+R on the pad\n", frame);
        pad.mode = 1;
        set_button(SDL_CONTROLLER_BUTTON_BACK, true);
        set_button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    } else if (frame == start + 60) {
        fprintf(stderr, "[overlay_selftest_pad] frame %u: holding Select+R3 on the pad\n", frame);
        pad.mode = 2;
        set_button(SDL_CONTROLLER_BUTTON_BACK, true);
        set_button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true);
    } else if (frame == start + 120) {
        // Bit 0 stands for mode 1, bit 1 for mode 2: opened == 1 fails here and names rewind.
        if ((pad.opened & 3) != 3) {
            fprintf(stderr, "[overlay_selftest_pad] FAIL: %s never opened from the pad gesture\n",
                    (pad.opened & 1) ? "rewind" : "the save-state browser");
            pad.failed = true;
        }
        fprintf(stderr, "[overlay_selftest_pad] %s\n",
                pad.failed ? "FAIL" : "ok: browser and rewind both opened and closed from the pad");
    } else {
        // Also lets go of the A press that the pump script leaves down.
        input_release_virtual_pad();
    }
}

void overlay_selftest_pad_step(uint32_t pump) {
    OverlaySelftestPad& pad = g_overlay_selftest_pad;
    // The range check also keeps the shift below at 0 or 1.
    if (!pad.joystick || pad.mode < 1 || pad.mode > 2) return;
    switch (pump) {
    case 0: pad.opened |= 1u << (pad.mode - 1); break;
    // The gesture ends here, so the press at pump 6 starts from a neutral pad.
    case 2: input_release_virtual_pad(); break;
    case 6: set_button(pad.mode == 1 ? SDL_CONTROLLER_BUTTON_DPAD_DOWN : SDL_CONTROLLER_BUTTON_DPAD_LEFT, true); break;
    case 9: set_button(pad.mode == 1 ? SDL_CONTROLLER_BUTTON_DPAD_DOWN : SDL_CONTROLLER_BUTTON_DPAD_LEFT, false); break;
    case 14: set_button(SDL_CONTROLLER_BUTTON_A, true); break;
    // A at pump 14 did not end the overlay, so a direct call closes it after the failure is noted.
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
