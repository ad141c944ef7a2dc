// The rewind filmstrip loop: the guest stays frozen while the player
// scrubs the ring with Left and Right (auto-repeating) and commits with A
// or cancels with B.
#include <SDL.h>

#include <cstdio>

#include "host/host_state.h"
#include "host/osd.h"
#include "host/overlay.h"
#include "host/saves/rewind.h"
#include "runtime/common/host_log.h"
#include "runtime/machine/joypad.h"

// Going back says how far, once the game runs on from there.
static void go_back_to_selected() {
    char distance[24];
    rewind_selected_distance_text(distance, sizeof distance);
    if (!rewind_commit_selected()) return;
    char text[48];
    snprintf(text, sizeof text, "Went back %s", distance);
    osd_show_toast(text, 2000);
}

void overlay_filmstrip_key(int32_t key, bool) {
    switch (key) {
    case SDLK_RETURN:
    case SDLK_SPACE: go_back_to_selected(); break;
    case SDLK_ESCAPE: rewind_cancel_browse(); break;
    case SDLK_RIGHT: rewind_step(+1); break;
    case SDLK_LEFT: rewind_step(-1); break;
    default: break;
    }
}

// Left or Right held alone steps again 350 ms after the press, then every 90 ms.
struct ScrubRepeat {
    int32_t direction;
    uint32_t since;
    uint32_t last_step;
};

static void scrub(uint32_t held, uint32_t pressed, ScrubRepeat* r) {
    if (pressed & kPadLeft) rewind_step(-1);
    if (pressed & kPadRight) rewind_step(+1);
    if (pressed & kPadA) {
        go_back_to_selected();
        return;
    }
    if (pressed & kPadB) {
        rewind_cancel_browse();
        return;
    }
    uint32_t now = SDL_GetTicks();
    uint32_t lr = held & (kPadLeft | kPadRight);
    int32_t direction = lr == kPadLeft ? -1 : lr == kPadRight ? +1 : 0;
    if (direction != r->direction) {
        *r = ScrubRepeat{direction, now, now};
        return;
    }
    if (direction && now - r->since >= 350 && now - r->last_step >= 90) {
        rewind_step(direction);
        r->last_step = now;
    }
}

void overlay_rewind_loop(bool* running) {
    host_log("rewind filmstrip OPEN - guest frozen until it closes (pad B, or Escape; Left/Right scrub, A or Enter "
             "commits)");
    overlay_freeze_guest();
    uint32_t pumps = 0, previous = overlay_player1_held();
    ScrubRepeat repeat = {0, 0, 0};
    while (rewind_is_browsing() && *running) {
        overlay_pump_events(running, overlay_filmstrip_key);
        if (!*running) rewind_cancel_browse();
        overlay_selftest_pad_step(pumps);
        uint32_t held = overlay_player1_held();
        if (rewind_is_browsing()) scrub(held, held & ~previous, &repeat);
        previous = held;
        overlay_dump_ppm();
        SDL_Delay(8);
        pumps++;
    }
    overlay_thaw_guest();
    host_log("rewind filmstrip CLOSED after %u pumps - guest resuming", pumps);
    host_after_state_load();
}
