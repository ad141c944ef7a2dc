// The row layout the settings pages share: a label on the left in the muted
// colour and its control against the panel's right edge, as wide as the
// widest value it can show, so a button never jumps as the player cycles.
// Also the tooltips, at once or after the usual hover delay.
#pragma once
#include <imgui.h>

#include <cstdint>

#include "launcher/panels/state/launcher_state.h"

struct LauncherStyle;

// One row of a labelled combo.
struct LauncherOption {
    int32_t value;
    const char* label;
};

// The style's values, or Dear ImGui's own when the driver gives no style.
ImVec4 launcher_muted_colour(const LauncherStyle* style);
ImVec4 launcher_warn_colour(const LauncherStyle* style);
float launcher_item_spacing(const LauncherStyle* style);
float launcher_column_gap(const LauncherStyle* style);

// The width of a control: what its widest value needs (padding on both
// sides, plus arrow for a combo), held to the room the label leaves in avail,
// never below 150.
float launcher_control_width(float avail, float label_width, float gap, float padding_x, float widest, float arrow);
// The same rule measured on the current row; the frame height is the arrow.
float launcher_cycle_width(const char* label, const LauncherStyle* style, float widest, bool add_frame_height);
// A LauncherMeasure: raises the float at widest to the text's width.
void launcher_widest_label(const char* text, void* widest);

// The label, then the cursor at the label's start + x (x > 0), else one
// column gap after it.
void launcher_row_label(const char* label, const LauncherStyle* style, float x);
// The label with its fixed tooltip, then the cursor where a control w wide
// ends at the right edge (at least one column gap after the label).
void launcher_row_label_right(const char* label, const LauncherStyle* style, float w);
// The fixed tooltip of a row label; none for a label without one.
const char* launcher_row_label_tooltip(const char* label);

// A labelled combo over a table: the row chosen this frame, else current.
int launcher_row_option_combo(const char* label, const LauncherStyle* style, const char* id,
                              const LauncherOption* table, int count, int current);
// A labelled cycle button under the id scope (none: the label); a click runs
// cycle. True when it ran.
bool launcher_row_cycle(LauncherContext* ctx, const LauncherStyle* style, const char* label, const char* scope,
                        LauncherCycleOp cycle, LauncherLabelOp label_op);
// The width a cycle row gives its button: the widest label the option shows.
float launcher_cycle_row_width(const LauncherContext* ctx, const LauncherStyle* style, const char* label,
                               LauncherCycleOp cycle, LauncherLabelOp label_op);
// The cycle button itself: text on a button w x 30 with a stable id.
bool launcher_cycle_button(const char* text, float w);
// A labelled checkbox with a hidden id showing value; true when clicked.
bool launcher_row_checkbox(const char* label, const LauncherStyle* style, const char* id, bool value);

// Tooltips on the last item drawn: at once, or once the pointer has rested
// on it for the hover delay. when_disabled shows them on a disabled item too.
void launcher_item_tooltip(const char* text, bool when_disabled = false);
void launcher_item_tooltip_delayed(const char* text, bool when_disabled = false, float wrap = 0.0f);
constexpr float kLauncherHoverDelay = 0.40f;
