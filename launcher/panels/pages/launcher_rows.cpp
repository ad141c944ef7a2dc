/*
 * Builds settings rows in Dear ImGui's immediate style: a row first works out its control's width,
 * then draws the label, moves the cursor and draws the control. The width has to come first,
 * because it is measured from the space of the whole row before the label takes its part. Combos
 * and cycle buttons take the widest of their labels as input, so the width does not depend on the
 * current value. Controls report a click or a chosen value to the caller; the cycle row also runs
 * the change itself. The delayed tooltips share one hover record across all rows.
 */
#include "launcher/panels/pages/launcher_rows.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/panels/common/platform_descriptor.h"
#include "launcher/panels/state/panel_helpers.h"

namespace {

// This floor wins over the room left in the row, so in a narrow panel a control can be wider than
// that room.
constexpr float kMinControlWidth = 150.0f;
constexpr float kCycleButtonHeight = 30.0f;

struct LabelTooltip {
    const char* label;
    const char* tooltip;
};

// Found by exact match on the label text, so a label renamed in a page loses its tooltip until it
// is renamed here too.
const LabelTooltip kLabelTooltips[] = {
    {"Volume", "Adjust output volume without changing game speed."},
    {"Sample rate", "Choose the host audio output sample rate; game speed is unchanged."},
    {"High-quality SPU", "Enhanced audio processing where supported; audible differences can be subtle."},
    {"VSync",
     "Synchronize presentation with the display to reduce tearing. This does not increase game simulation speed."},
    {"Renderer", "Choose the graphics backend. OpenGL is needed for external texture replacements."},
    {"Internal resolution", "Choose the resolution used to draw the game; higher settings require more GPU work."},
    {"Dynamic resolution", "Allow internal resolution to decrease when the GPU cannot keep up."},
    {"Lowest resolution", "Lowest resolution permitted by dynamic resolution."},
    {"Antialiasing", "Smooth polygon edges; higher quality can require more GPU work."},
    {"FMV filtering", "Choose how original video frames are scaled. This does not add video detail."},
    {"Language", "Select the launcher interface language. The game's own language may be selected separately."},
};

ImVec4 colour_of(const LauncherColour& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void muted_text(const char* text, const LauncherStyle* style) {
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_muted_colour(style));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void show_tooltip(const char* text, float wrap) {
    ImGui::BeginTooltip();
    // The push and the pop test the same condition, so the wrap stack stays balanced. A wrap of
    // zero leaves the text on its own lines.
    if (wrap > 0.0f) ImGui::PushTextWrapPos(wrap);
    ImGui::TextUnformatted(text);
    if (wrap > 0.0f) ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// Dear ImGui 1.86 has no hover delay: the item under the pointer and the
// time it came there. An item hovered on two frames in a row keeps its start.
struct HoverTimer {
    ImGuiID item = 0;
    // Starts at -2 so that even on frame 0 the test last_frame < frame - 1 holds and the first
    // hover starts the clock.
    int last_frame = -2;
    double since = 0.0;
};
HoverTimer g_hover;

ImGuiID last_item_key() {
    ImGuiID id = ImGui::GetItemID();
    if (id != 0) return id;
    // Text has no id: its place stands for it.
    ImVec2 min = ImGui::GetItemRectMin();
    float where[2] = {min.x, min.y};
    // Seeding with an id from the current window keeps texts at the same place in different
    // windows apart. A text that moves, as when scrolling, gets a new key and its delay starts
    // again.
    return ImHashData(where, sizeof(where), ImGui::GetID("##hover"));
}

}  // namespace

ImVec4 launcher_muted_colour(const LauncherStyle* style) {
    return style ? colour_of(style->muted_colour) : ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
}

ImVec4 launcher_warn_colour(const LauncherStyle* style) {
    return style ? colour_of(style->warn_colour) : ImVec4(1.0f, 0.7f, 0.2f, 1.0f);
}

float launcher_item_spacing(const LauncherStyle* style) {
    return style ? style->item_spacing : ImGui::GetStyle().ItemSpacing.x;
}

float launcher_column_gap(const LauncherStyle* style) {
    return style ? style->column_gap : ImGui::GetStyle().ItemSpacing.x;
}

float launcher_control_width(float avail, float label_width, float gap, float padding_x, float widest, float arrow) {
    // With avail 400, label 100, gap 20, padding 8, widest 120 and arrow 24, wanted is 160 and
    // room 280, so the control is 160 wide. With avail 250 the room is 130 and the floor gives
    // 150.
    float wanted = 2.0f * padding_x + widest + arrow;
    float room = avail - label_width - gap;
    return std::max(kMinControlWidth, std::min(wanted, room));
}

float launcher_cycle_width(const char* label, const LauncherStyle* style, float widest, bool add_frame_height) {
    // Must run before the label is drawn, while the available width is still that of the full row.
    // The label is measured without any part after a double hash.
    return launcher_control_width(ImGui::GetContentRegionAvail().x,
                                  ImGui::CalcTextSize(launcher_text_or_empty(label), nullptr, true).x,
                                  launcher_column_gap(style), ImGui::GetStyle().FramePadding.x, widest,
                                  add_frame_height ? ImGui::GetFrameHeight() : 0.0f);
}

void launcher_widest_label(const char* text, void* widest) {
    if (!widest) return;
    // The float is a running maximum, so the caller sets it to 0 before the first label.
    float* max = static_cast<float*>(widest);
    *max = std::max(*max, ImGui::CalcTextSize(launcher_text_or_empty(text)).x);
}

void launcher_row_label(const char* label, const LauncherStyle* style, float x) {
    float start = ImGui::GetCursorScreenPos().x;
    ImGui::AlignTextToFramePadding();
    muted_text(launcher_text_or_empty(label), style);
    if (x > 0.0f) {
        // The first call returns to the end of the label so that the cursor can be read there; the
        // second adds what is missing up to x. For x = 100, a 60 wide label gets a gap of 40 and a
        // 130 wide one gets 0.
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::SameLine(0.0f, std::max(0.0f, start + x - ImGui::GetCursorScreenPos().x));
    } else {
        ImGui::SameLine(0.0f, launcher_column_gap(style));
    }
}

const char* launcher_row_label_tooltip(const char* label) {
    if (!label) return nullptr;
    for (const LabelTooltip& row : kLabelTooltips) {
        if (strcmp(row.label, label) == 0) return row.tooltip;
    }
    return nullptr;
}

void launcher_row_label_right(const char* label, const LauncherStyle* style, float w) {
    ImGui::AlignTextToFramePadding();
    muted_text(launcher_text_or_empty(label), style);
    // Has to follow the label directly, since the tooltip belongs to the last item drawn.
    if (const char* tooltip = launcher_row_label_tooltip(label)) launcher_item_tooltip(tooltip);
    ImGui::SameLine(0.0f, 0.0f);
    float avail = ImGui::GetContentRegionAvail().x;
    // With 300 left after the label and w = 160, the cursor skips 140. When less than a column gap
    // would remain, the gap is kept and the control passes the right edge instead.
    ImGui::SameLine(0.0f, std::max(launcher_column_gap(style), avail - w));
}

int launcher_row_option_combo(const char* label, const LauncherStyle* style, const char* id,
                              const LauncherOption* table, int count, int current) {
    float widest = 0.0f;
    // A current value that is not in the table shows an empty preview and is returned unchanged
    // unless a row is picked.
    const char* preview = "";
    for (int i = 0; i < count; i++) {
        launcher_widest_label(table[i].label, &widest);
        if (table[i].value == current) preview = launcher_text_or_empty(table[i].label);
    }
    float w = launcher_cycle_width(label, style, widest, true);
    launcher_row_label_right(label, style, w);
    ImGui::SetNextItemWidth(w);
    int chosen = current;
    if (ImGui::BeginCombo(id, preview)) {
        for (int i = 0; i < count; i++) {
            // The index as id keeps rows with equal labels apart.
            ImGui::PushID(i);
            if (ImGui::Selectable(launcher_text_or_empty(table[i].label), table[i].value == current)) {
                chosen = table[i].value;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return chosen;
}

float launcher_cycle_row_width(const LauncherContext* ctx, const LauncherStyle* style, const char* label,
                               LauncherCycleOp cycle, LauncherLabelOp label_op) {
    float widest = 0.0f;
    // Runs the measuring callback over the option's labels; the width then leaves out the arrow,
    // which a plain button does not have.
    launcher_option_labels(ctx, cycle, label_op, launcher_widest_label, &widest);
    return launcher_cycle_width(label, style, widest, false);
}

bool launcher_cycle_button(const char* text, float w) {
    // The shown text changes with every click; the id must not.
    char shown[160];
    snprintf(shown, sizeof(shown), "%s###cycle", launcher_text_or_empty(text));
    return launcher_button(shown, w, kCycleButtonHeight);
}

bool launcher_row_cycle(LauncherContext* ctx, const LauncherStyle* style, const char* label, const char* scope,
                        LauncherCycleOp cycle, LauncherLabelOp label_op) {
    float w = launcher_cycle_row_width(ctx, style, label, cycle, label_op);
    launcher_row_label_right(label, style, w);
    // Every cycle button has the same id, so the scope is what tells rows apart. Two rows with the
    // same label under one parent need different scopes.
    ImGui::PushID(scope ? scope : label);
    bool clicked = launcher_cycle_button(label_op(ctx), w);
    ImGui::PopID();
    // Runs after the button is drawn, so the new label appears on the next frame.
    if (clicked) cycle(ctx);
    return clicked;
}

bool launcher_row_checkbox(const char* label, const LauncherStyle* style, const char* id, bool value) {
    launcher_row_label_right(label, style, ImGui::GetFrameHeight());
    // Dear ImGui flips this copy, not the setting; on true the caller has to change the setting
    // itself.
    bool shown = value;
    return ImGui::Checkbox(id, &shown);
}

void launcher_item_tooltip(const char* text, bool when_disabled) {
    if (!text || !text[0]) return;
    if (ImGui::IsItemHovered(when_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0)) show_tooltip(text, 0.0f);
}

void launcher_item_tooltip_delayed(const char* text, bool when_disabled, float wrap) {
    if (!text || !text[0]) return;
    // Leaves the hover record alone, because items that are not under the pointer pass through
    // here too and would otherwise reset the clock of the one that is.
    if (!ImGui::IsItemHovered(when_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0)) return;
    ImGuiID key = last_item_key();
    int frame = ImGui::GetFrameCount();
    // An item last hovered on frame 100 keeps its start on frame 101; coming back on frame 103 it
    // starts again, since 100 < 102.
    if (key != g_hover.item || g_hover.last_frame < frame - 1) {
        g_hover.item = key;
        g_hover.since = ImGui::GetTime();
    }
    // Updated after the comparison above, which needs the frame of the previous hover.
    g_hover.last_frame = frame;
    if (ImGui::GetTime() - g_hover.since >= kLauncherHoverDelay) show_tooltip(text, wrap);
}
