// Re-applies the display, input and rewind settings that changed while the
// in-game launcher was open.
#include <SDL.h>

#include <cstring>

#include "host/host_config.h"
#include "host/host_state.h"
#include "host/input.h"
#include "host/keybinds.h"
#include "host/saves/rewind.h"
#include "host/saves/runahead.h"
#include "host/video.h"
#include "host/video_gl.h"
#include "runtime/exec/title_descriptor.h"

// Compares the configuration saved beforehand with g_config and pushes the differences to the
// window, video, run-ahead, rewind and input code. The full-screen mode is switched before the
// window is resized, so a return to windowed mode gets its size from the scale afterwards. Vsync,
// the backend's settings and the key bindings are applied again on every call, changed or not.
static void apply_fullscreen() {
    if (!g_window) return;
    uint32_t flags = g_config.fullscreen == 1   ? SDL_WINDOW_FULLSCREEN_DESKTOP
                     : g_config.fullscreen == 2 ? SDL_WINDOW_FULLSCREEN
                                                : 0;
    SDL_SetWindowFullscreen(g_window, flags);
    SDL_ShowCursor(g_config.fullscreen ? SDL_DISABLE : SDL_ENABLE);
}

// Both fields are compared as raw bytes, so a change to a single entry is enough for a rescan.
static bool pads_changed(const HostConfig& before) {
    return memcmp(before.source_player, g_config.source_player, sizeof before.source_player) != 0 ||
           memcmp(before.enable_gamepad, g_config.enable_gamepad, sizeof before.enable_gamepad) != 0;
}

void host_apply_changed_settings(const HostConfig& before) {
    const HostConfig& now = g_config;
    if (before.fullscreen != now.fullscreen) apply_fullscreen();
    // Width and height count only as a pair: 1280 by 0 is still sized by the scale.
    bool sized_by_scale = !(now.window_width && now.window_height) && !now.fullscreen;
    if (sized_by_scale && (before.window_scale != now.window_scale || before.display_aspect != now.display_aspect ||
                           before.fullscreen != now.fullscreen)) {
        // A scale of 0 leaves g_window_scale as it was; one above the largest is cut to it.
        if (now.window_scale)
            g_window_scale = now.window_scale > kLargestWindowScale ? kLargestWindowScale : now.window_scale;
        video_set_window_scale(0);
    }
    gl_set_vsync_preference(video_vsync_choice());
    if (g_backend_ops.apply_settings) g_backend_ops.apply_settings();
    if (before.frame_blend != now.frame_blend) video_frame_blend_enable();
    if (before.run_ahead != now.run_ahead) runahead_set_frames(now.run_ahead);
    const TitleDescriptor* t = g_title_descriptor;
    if (t && t->rewind_persisted &&
        (before.rewind_enabled != now.rewind_enabled || before.rewind_depth != now.rewind_depth ||
         before.rewind_interval != now.rewind_interval)) {
        // The new values are handed over before the free and init pair, so the restart already has
        // them.
        rewind_set_host_settings(now.rewind_enabled, now.rewind_depth, now.rewind_interval);
        rewind_free();
        rewind_init();
    }
    input_keybinds_init(nullptr);
    if (pads_changed(before)) input_rescan_pads();
}
