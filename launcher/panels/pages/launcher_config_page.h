// The controller configuration page's pieces that hold a rule of their own:
// the deadzone slider's range, the binding grid's cell order, the keys bound
// more than once, the motion meter's output, and the Auto Map cursor.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/panels/common/launcher_context.h"

struct LauncherPadInfo;

// The top of the deadzone slider: 50, or 100 once the value is above 50.
int launcher_deadzone_slider_max(int value);

// The buttons of the binding grid cells for a player, filled row by row,
// and the grid's column count (columns_fit when the descriptor has no
// fixed grid for this many rows). Returns the cell count (at most max).
int launcher_binding_grid(const LauncherContext* ctx, int player, int columns_fit, int32_t* buttons, int max,
                          int* columns);

// The other buttons holding the key of (button, slot) among the player's
// primary and alternate key labels, joined by ", " in button order and cut
// to 159 characters. Returns how many other cells hold it (0: not shared,
// or unbound).
int launcher_key_shared_with(const LauncherContext* ctx, int player, int button, int slot, char* out,
                             size_t capacity);

// The connected pad player 1's motion is read from; none without one.
const LauncherPadInfo* launcher_motion_pad(const LauncherContext* ctx);
// The meter's output for a sensor rate: -rate * 128 * sensitivity within +-1536.
float launcher_motion_output(float rate, float sensitivity);

// Auto Map All's cursor: index -1 while idle.
struct LauncherAutoMap {
    int32_t index;
    int32_t player;
};
extern LauncherAutoMap g_launcher_auto_map;
