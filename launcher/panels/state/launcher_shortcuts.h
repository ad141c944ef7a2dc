// Pad codes, the hotkey and shortcut tables' layout, and the fast-forward
// value the shortcut section edits.
//
// A pad code is a gamepad binding as one number: below 1 unbound; 1..99
// button n - 1; 100..999 axis (n - 100) / 2, positive when n is odd; 1000 and
// up a chord of the buttons whose bits are set in n - 1000.
#pragma once
#include <cstddef>
#include <cstdint>

#include "launcher/panels/common/launcher_context.h"

// SDL's name of the gamepad button, in the launcher's words ("select", "l1").
const char* launcher_pad_button_name(int button);
// The code's label cut to capacity; nothing for a missing out or capacity 0.
void launcher_pad_code_label(int32_t code, char* out, size_t capacity);

// The hotkey rows offered, bit i = row i.
uint32_t launcher_hotkey_rows(const LauncherContext* ctx);
// Columns of the hotkey table for the available width: 1..3.
int launcher_hotkey_columns(float width);

// Whether the shortcut table has a controller column.
bool launcher_shortcut_pad_column(const LauncherContext* ctx);
// Stores a typed or dragged speed (in 1.0x steps) clamped to the range;
// a value that is not finite changes nothing.
void launcher_set_fast_forward(LauncherContext* ctx, float speed);

void launcher_page_shortcuts(LauncherContext* ctx, const LauncherStyle* style);
void launcher_page_fast_forward(LauncherContext* ctx, const LauncherStyle* style);
void launcher_shortcuts_hint(LauncherContext* ctx, const LauncherStyle* style);
