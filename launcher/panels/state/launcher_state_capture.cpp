// Capture starts: which binding, shortcut, camera key or hotkey the next
// input goes to. The pages finish the capture.
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/launcher_state_common.h"

namespace {

// The number of binding rows that can be captured: 12 without a descriptor, else its button count
// held within the binding table. The context must not be null.
int button_row_limit(const LauncherContext* ctx) {
    if (!ctx->descriptor) return 12;
    return launcher_clamp(ctx->descriptor->button_count, 0, kLauncherBindingRows);
}

}  // namespace

int launcher_capture_button_slot(LauncherContext* ctx, int button, int slot) {
    if (!ctx) return 0;
    int limit = button_row_limit(ctx);
    // A row outside the limit leaves a running capture as it was; the caller still learns the
    // limit.
    if (button < 0 || button >= limit) return limit;
    LauncherCapture& c = ctx->capture;
    c.capturing_binding = 1;
    // The other kinds of capture are dropped, so the next input goes to this binding.
    c.capturing_camera_key = 0;
    c.capturing_key_shortcut = 0;
    c.capturing_hotkey = 0;
    c.capturing = 1;
    c.capture_button = button;
    // Slot 1 is the second binding; other values mean the first.
    c.capture_slot = slot == 1 ? 1 : 0;
    c.capture_gamepad = 0;
    return limit;
}

int launcher_capture_button(LauncherContext* ctx, int button) { return launcher_capture_button_slot(ctx, button, 0); }

int launcher_capture_pad_button(LauncherContext* ctx, int button) {
    int limit = launcher_capture_button(ctx, button);
    // Has to come after the call above, which resets capture_gamepad to 0 for a keyboard capture.
    if (ctx && ctx->capture.capturing) ctx->capture.capture_gamepad = 1;
    return limit;
}

// Starts the run through all bindings at row 0, for the gamepad if the selected player has one and
// for the keyboard otherwise. Systems other than "psx" are ignored.
void launcher_map_all(LauncherContext* ctx) {
    if (!ctx || !launcher_is_system(ctx, "psx")) return;
    ctx->capture.map_all = 1;
    ctx->capture.capture_wait_release = 0;
    ctx->capture.map_all_index = 0;
    if (launcher_selected_player_has_pad(ctx)) {
        launcher_capture_pad_button(ctx, 0);
    } else if (button_row_limit(ctx) >= 1) {
        launcher_capture_button_slot(ctx, 0, 0);
    }
}

void launcher_capture_key_shortcut(LauncherContext* ctx, int row, int gamepad) {
    if (!ctx || row < 0 || row >= ctx->shortcut_count) return;
    LauncherCapture& c = ctx->capture;
    c.capturing_key_shortcut = 1;
    c.capturing_hotkey = 0;
    c.capturing = 1;
    // capture_button holds a shortcut row here, not a binding row; capturing_key_shortcut tells
    // the two apart.
    c.capture_button = row;
    c.capture_slot = 0;
    c.capture_gamepad = gamepad ? 1 : 0;
}

void launcher_capture_camera_key(LauncherContext* ctx, int row) {
    if (!ctx || row < 0 || row >= kLauncherCameraKeys) return;
    LauncherCapture& c = ctx->capture;
    // Camera keys and hotkeys use their own flag and index, so the general capturing flag is
    // switched off.
    c.capturing = 0;
    c.capture_gamepad = 0;
    c.capturing_hotkey = 0;
    c.capturing_camera_key = 1;
    c.camera_key_index = row;
}

void launcher_capture_hotkey(LauncherContext* ctx, int row) {
    if (!ctx || row < 0 || row >= kLauncherHotkeyRows) return;
    LauncherCapture& c = ctx->capture;
    c.capturing = 0;
    c.capturing_camera_key = 0;
    // The row is kept in hotkey_index, leaving capture_button alone.
    c.capturing_hotkey = 1;
    c.hotkey_index = row;
}
