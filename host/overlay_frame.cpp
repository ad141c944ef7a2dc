// What the overlay loops share: the event pump and the frame drawer that
// shows the frozen game picture under the overlay image, with the
// one-shot PPM dumps of each kind.
#include <SDL.h>

#include <cstdio>
#include <vector>

#include "host/audio_device.h"
#include "host/host_config.h"
#include "host/host_state.h"
#include "host/input.h"
#include "host/keybinds.h"
#include "host/overlay.h"
#include "host/overlay_draw.h"
#include "host/quit_signals.h"
#include "host/statemenu.h"
#include "host/video.h"
#include "runtime/machine/framebuffer.h"
#include "runtime/machine/joypad.h"

static bool g_browser_dumped = false;
static bool g_filmstrip_dumped = false;

// Player 1's buttons that keys pressed during the last pump: a key pressed
// and released within one pump still counts as held for the pass after it.
static uint32_t g_pump_pressed = 0;

uint32_t overlay_player1_held() {
    return g_pad_slots[0].stick_direction | g_key_command_word | g_pad_word | g_pump_pressed;
}

void overlay_freeze_guest() {
    g_overlay_active = true;
    audio_pause_device(true);
}

void overlay_thaw_guest() {
    g_overlay_active = false;
    audio_reset_on_resume();
    audio_pause_device(g_paused);
    input_take_everything_held();
    g_pump_pressed = 0;
}

void overlay_pump_events(bool* running, OverlayKeyCallback on_key) {
    SDL_Event e;
    g_pump_pressed = 0;
    if (host_quit_signalled()) *running = false;
    while (SDL_PollEvent(&e)) {
        if (input_handle_pad_event(&e)) continue;
        if (e.type == SDL_QUIT) {
            *running = false;
        } else if (e.type == SDL_KEYDOWN) {
            uint16_t command = config_key_command(e.key.keysym.sym, e.key.keysym.mod);
            // The browser acts on the pad word, so player 1's buttons reach it.
            if (on_key == statemenu_on_key && command >= 1 && command <= 12) {
                uint32_t before = g_key_command_word;
                input_dispatch_command(command, true);
                g_pump_pressed |= g_key_command_word & ~before;
            }
            // The filmstrip's A and B are the pad's: a tap of player 1's
            // keyboard key for them (X, Z) is seen even when it is over by
            // the time the pad is read (its arrows are keys of its own).
            int32_t source = g_config.source_player[0];
            if (on_key == overlay_filmstrip_key && !e.key.repeat && (source == 1 || source == 2))
                g_pump_pressed |= input_keyboard_pad_key_mask(e.key.keysym.scancode, 1) & (kPadA | kPadB);
            if (on_key) on_key(e.key.keysym.sym, e.key.repeat != 0);
        } else if (e.type == SDL_KEYUP) {
            input_key_event(e.key);
        }
    }
}

static void write_dump(const uint32_t* pixels, int32_t pitch, int32_t w, int32_t h, bool browser) {
    bool* dumped = browser ? &g_browser_dumped : &g_filmstrip_dumped;
    const char* path = host_option_lookup(browser ? "OVERLAY_DUMP" : "REWIND_DUMP");
    if (!path || *dumped) return;
    *dumped = true;
    if (!video_write_ppm(path, pixels, pitch, w, h, 0, false)) return;
    printf("[overlay_dump] wrote %s (%dx%d, %s)\n", path, w, h, browser ? "save-state browser" : "rewind filmstrip");
    fflush(stdout);
}

void overlay_dump_ppm() {
    const uint32_t* image = nullptr;
    int32_t iw = 0, ih = 0;
    bool browser = statemenu_get_image(&image, &iw, &ih);
    if (!browser) rewind_render(&image, &iw, &ih);
    FinishedFrame game = snes_finished_frame();
    bool have_game = game.pixels && game.width > 0 && game.height > 0;
    int32_t w = have_game ? game.width * 2 : g_video_output_width * 2;
    int32_t h = have_game ? game.height * 2 : g_video_output_height * 2;
    void* surface = nullptr;
    int32_t pitch = 0;
    g_backend_ops.begin_frame(w, h, &surface, &pitch);
    if (!surface) {
        g_backend_ops.end_frame();
        return;
    }
    uint32_t* px = static_cast<uint32_t*>(surface);
    if (have_game) {
        overlay_scale_nearest(px, pitch, w, h, game.pixels, game.pitch, game.width, game.height);
    } else {
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) px[(int64_t)y * (pitch / 4) + x] = 0xff000000u;
    }
    if (image && browser) {
        overlay_blit_letterboxed(px, pitch, w, h, image, iw, ih);
    } else if (image) {
        int32_t band = ih >= 1 && ih <= h ? ih : h / 3;
        overlay_blit_scaled_alpha(px, pitch, w, h, image, iw, ih, 0, h - band, w, band);
    }
    video_draw_osd(px, pitch, w, h, w < 512 ? 2 : 1);
    if (image) write_dump(px, pitch, w, h, browser);
    g_backend_ops.end_frame();
}
