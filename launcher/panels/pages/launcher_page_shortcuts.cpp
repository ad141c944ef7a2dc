/*
 * Draws the fast-forward settings and the table that binds shortcuts to keys and controller
 * buttons, and works out which hotkey rows and how many columns fit. Everything lives in the
 * context: a click on a cell starts a capture through launcher_capture_key_shortcut, and later
 * frames read ctx->capture to mark the cell that is listening. Speeds are stored as whole numbers
 * multiplied by fast_forward_scale, and the widgets divide by it to show them.
 */
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/panels/common/page_colours.h"
#include "launcher/panels/pages/launcher_controller.h"
#include "launcher/panels/pages/launcher_rows.h"
#include "launcher/panels/state/launcher_shortcuts.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/launcher_state_common.h"
#include "launcher/panels/state/panel_helpers.h"
#include "runtime/common/text.h"

namespace {

// The member pointer is followed only when there is a style; without one the colour comes from
// ImGui's own table.
ImVec4 colour_or(const LauncherStyle* style, LauncherColour LauncherStyle::*member, ImGuiCol fallback) {
    return style ? launcher_vec(style->*member) : ImGui::GetStyle().Colors[fallback];
}

int shortcut_rows(const LauncherContext* ctx) {
    if (!ctx->shortcut_names) return 0;
    // The row loops below rely on this bound: a negative count gives no rows, and one that is too
    // large stops at kLauncherShortcutRows.
    return std::clamp(ctx->shortcut_count, 0, kLauncherShortcutRows);
}

// Another row holds the same key (or pad code): shown in the warning colour.
bool shared_with_other_row(const int32_t* values, int rows, int row, int32_t unbound_below) {
    // Unbound rows must not count as sharing. With a limit of 1, the keys {4, 0, 4, 0} mark rows 0
    // and 2 and leave rows 1 and 3 alone.
    if (values[row] < unbound_below) return false;
    for (int i = 0; i < rows; i++) {
        if (i != row && values[i] == values[row]) return true;
    }
    return false;
}

bool button_in(const char* label, float width, bool warn, const LauncherStyle* style) {
    if (warn) ImGui::PushStyleColor(ImGuiCol_Text, colour_or(style, &LauncherStyle::warn_colour, ImGuiCol_Text));
    const bool clicked = ImGui::Button(label, ImVec2(width, 0.0f));
    if (warn) ImGui::PopStyleColor();
    return clicked;
}

// A divider with a title in the middle of the line.
void titled_divider(const char* title) {
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 text = ImGui::CalcTextSize(title);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float mid = origin.y + text.y / 2.0f;
    // For a width of 400 and a title of 100 each line is 142 long: the left one ends at 142, the
    // title runs from 150 to 250 and the right one starts at 258. When there is no room the lines
    // shrink to nothing.
    const float side = std::max(0.0f, (width - text.x) / 2.0f - 8.0f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 line = ImGui::GetColorU32(ImGuiCol_Separator);
    draw->AddLine(ImVec2(origin.x, mid), ImVec2(origin.x + side, mid), line);
    draw->AddLine(ImVec2(origin.x + width - side, mid), ImVec2(origin.x + width, mid), line);
    draw->AddText(ImVec2(origin.x + side + 8.0f, origin.y), ImGui::GetColorU32(ImGuiCol_Text), title);
    // Draw-list calls don't move the layout cursor, so this claims the space; without it the next
    // widget would be drawn over the title.
    ImGui::Dummy(ImVec2(width, text.y));
}

// At least 120 pixels, and wide enough that the step buttons leave the
// value its room: with the launcher's padding 120 would show "3.(".
float speed_field_width(float min, float max) {
    char text[32];
    float widest = 0.0f;
    // Either end of the range may be the wider one as text, so both are measured.
    for (float v : {min, max}) {
        snprintf(text, sizeof text, "%.1f", v);
        widest = std::max(widest, ImGui::CalcTextSize(text).x);
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    // InputFloat puts two square step buttons, each with an inner gap, inside the width it is
    // given. With a frame height of 34, a gap of 8, padding of 14 and text 24 wide, the sum is 84
    // + 28 + 24 + 1 = 137, which beats the floor of 120.
    const float steps = 2.0f * (ImGui::GetFrameHeight() + style.ItemInnerSpacing.x);
    // One pixel more for the text cursor at the end of the value.
    return std::max(120.0f, steps + 2.0f * style.FramePadding.x + widest + 1.0f);
}

}  // namespace

// Returns one bit per row. Without a descriptor rows 0 to 10 are on; the solar offer adds rows 11
// to 13 and the launcher hotkey offer row 16. The last mask drops bits past kLauncherHotkeyRows,
// and its shift needs that count to stay below 32.
uint32_t launcher_hotkey_rows(const LauncherContext* ctx) {
    uint32_t mask = ctx && ctx->descriptor ? static_cast<uint32_t>(ctx->descriptor->hotkey_mask) : 0x7FFu;
    if (ctx && ctx->solar_offer) mask |= 0x3800u;
    if (ctx && ctx->launcher_hotkey_offer) mask |= 0x10000u;
    return mask & ((1u << kLauncherHotkeyRows) - 1);
}

// One column per full 280 pixels: 600 gives 2, while 200 would give 0 and is raised to 1, and 1500
// would give 5 and is held at 3.
int launcher_hotkey_columns(float width) { return std::clamp(static_cast<int>(width / 280.0f), 1, 3); }

// Outside "psx" the column is always there. On "psx" Player 1's input source must be 2 and the
// chosen pad must be in the current list, found by its id or else by its device key.
bool launcher_shortcut_pad_column(const LauncherContext* ctx) {
    if (!ctx) return false;
    if (!launcher_is_system(ctx, "psx")) return true;
    if (ctx->settings.input_source[0] != 2) return false;
    const int count = std::clamp(g_launcher_pad_count, 0, kLauncherPadListMax);
    for (int i = 0; i < count; i++) {
        const LauncherPadInfo& pad = g_launcher_pad_list[i];
        if (pad.pad_id == ctx->pad_index[0]) return true;
        // An unset device id is skipped, as it would otherwise match a listed pad whose key is
        // empty too.
        if (ctx->pad_device_id[0][0] && strcmp(pad.device_key, ctx->pad_device_id[0]) == 0) return true;
    }
    return false;
}

// Limits the speed and stores it as a scaled integer. With a scale of 10 and limits of 10 and 50,
// 3.27 becomes 33 (3.3x) and 9 becomes 50. NaN and infinity are dropped first, because lround has
// no usable result for them.
void launcher_set_fast_forward(LauncherContext* ctx, float speed) {
    if (!ctx || ctx->fast_forward_scale < 2 || !std::isfinite(speed)) return;
    const float s = static_cast<float>(ctx->fast_forward_scale);
    speed = std::min(speed, ctx->fast_forward_max / s);
    speed = std::max(speed, ctx->fast_forward_min / s);
    ctx->fast_forward_speed = static_cast<int32_t>(std::lround(s * speed));
}

void launcher_page_fast_forward(LauncherContext* ctx, const LauncherStyle*) {
    if (!ctx || ctx->fast_forward_scale < 2) return;
    const float s = static_cast<float>(ctx->fast_forward_scale);
    titled_divider("FAST FORWARD");
    // Slider and number field both edit this one copy, which is read again from the stored integer
    // on each frame, so a typed value comes back rounded to the nearest step.
    float v = ctx->fast_forward_speed / s;
    ImGui::SetNextItemWidth(220.0f);
    bool changed = ImGui::SliderFloat("##ff_slider", &v, ctx->fast_forward_min / s, ctx->fast_forward_max / s, "%.1fx");
    launcher_item_tooltip_delayed(
        "Set fast-forward speed in 0.1 steps. Music and sound also speed up. Normal play remains at the original "
        "speed.", false, 320.0f);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(speed_field_width(ctx->fast_forward_min / s, ctx->fast_forward_max / s));
    // With |= the field is drawn even when the slider has just changed; || would skip it on that
    // frame.
    changed |= ImGui::InputFloat("Speed", &v, 0.1f, 1.0f, "%.1f");
    launcher_item_tooltip_delayed("Enter a target speed from 1.0x to 5.0x. Actual speed depends on your PC.", false, 320.0f);
    if (changed) launcher_set_fast_forward(ctx, v);
    for (int n = 2; n <= 5; n++) {
        char label[16];
        snprintf(label, sizeof label, "%dx", n);
        if (n > 2) ImGui::SameLine();
        if (ImGui::Button(label)) ctx->fast_forward_speed = ctx->fast_forward_scale * n;
        launcher_item_tooltip_delayed("Select this fast-forward speed preset.", false, 320.0f);
    }
    // Any stored value other than 1 counts as Hold, which keeps the index inside kModes.
    int mode = ctx->fast_forward_toggle == 1 ? 1 : 0;
    static const char* const kModes[] = {"Hold", "Toggle"};
    if (ImGui::Combo("Shortcut mode", &mode, kModes, 2)) ctx->fast_forward_toggle = mode;
    launcher_item_tooltip_delayed("Hold: fast-forward while pressed. Toggle: press once to start and again to stop.", false, 320.0f);
    ImGui::TextWrapped(
        "Target speed: 1.0x to 5.0x in 0.1 steps. Actual speed depends on hardware. Fast-forward Toggle always "
        "switches on/off independently.");
}

void launcher_shortcuts_hint(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx || !launcher_is_system(ctx, "psx")) return;
    const int rows = shortcut_rows(ctx);
    for (int i = 0; i < rows; i++) {
        // The same range gets the "select + " prefix in the table. One such row is enough, so the
        // hint is shown once and the loop ends.
        if (ctx->shortcut_pad_codes[i] >= 1 && ctx->shortcut_pad_codes[i] <= 999) {
            ImGui::PushStyleColor(ImGuiCol_Text, colour_or(style, &LauncherStyle::muted_colour, ImGuiCol_TextDisabled));
            ImGui::TextWrapped(
                "Single-button shortcuts fire with Select held; capture two buttons together for a chord without "
                "Select.");
            ImGui::PopStyleColor();
            return;
        }
    }
}

void launcher_page_shortcuts(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    const ImVec4 muted = colour_or(style, &LauncherStyle::muted_colour, ImGuiCol_TextDisabled);
    ImGui::TextColored(colour_or(style, &LauncherStyle::header_colour, ImGuiCol_Text), "%s",
                       ctx->shortcut_assist ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
    ImGui::SameLine();
    ImGui::TextColored(muted, "%s", ctx->shortcut_assist ? "(global; requires Assist Tools)" : "(keyboard and controller)");
    launcher_page_fast_forward(ctx, style);

    // Read once before the table, so that the column count, the headers and the cells of each row
    // agree.
    const bool pad_column = launcher_shortcut_pad_column(ctx);
    const int rows = shortcut_rows(ctx);
    const LauncherCapture& cap = ctx->capture;
    // A capture started for something other than a shortcut leaves the cells and the line at the
    // bottom unchanged.
    const bool listening = cap.capturing && cap.capturing_key_shortcut;
    if (ImGui::BeginTable("controller_assist_binds", pad_column ? 3 : 2,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.1f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        if (pad_column) ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableHeadersRow();
        for (int i = 0; i < rows; i++) {
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(launcher_text_or_empty(ctx->shortcut_names[i]));

            ImGui::TableNextColumn();
            // Button ids come from their labels, and both cells of a row may read the same; the
            // "key" and "pad" scopes keep them apart.
            ImGui::PushID("key");
            const char* key = "(unbound)";
            if (listening && !cap.capture_gamepad && cap.capture_button == i) {
                key = "[ key... ]";
            } else if (ctx->shortcut_keys[i] >= 1 && ctx->shortcut_keys[i] < SDL_NUM_SCANCODES) {
                // The range test makes the cast valid. SDL returns an empty name for a scancode it
                // has no name for, and the cell then keeps "(unbound)".
                const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(ctx->shortcut_keys[i]));
                if (name && name[0]) key = name;
            }
            if (button_in(key, ImGui::GetContentRegionAvail().x, shared_with_other_row(ctx->shortcut_keys, rows, i, 1),
                          style)) {
                launcher_capture_key_shortcut(ctx, i, 0);
            }
            ImGui::PopID();

            if (pad_column) {
                ImGui::TableNextColumn();
                ImGui::PushID("pad");
                char label[128];
                const int32_t code = ctx->shortcut_pad_codes[i];
                if (listening && cap.capture_gamepad && cap.capture_button == i) {
                    text_copy(label, sizeof label, "[ button... ]");
                } else {
                    char name[96];
                    launcher_pad_code_label(code, name, sizeof name);
                    if (launcher_is_system(ctx, "psx") && code >= 1 && code <= 999) {
                        snprintf(label, sizeof label, "select + %s", name);
                    } else {
                        snprintf(label, sizeof label, "%s", name);
                    }
                }
                if (button_in(label, ImGui::GetContentRegionAvail().x,
                              shared_with_other_row(ctx->shortcut_pad_codes, rows, i, 1), style)) {
                    // The last argument selects the device: 1 here for the controller, 0 in the
                    // keyboard cell.
                    launcher_capture_key_shortcut(ctx, i, 1);
                }
                ImGui::PopID();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (pad_column) {
        launcher_shortcuts_hint(ctx, style);
    } else {
        // Only "psx" gets here, for one of two reasons: the source is already a gamepad but that
        // pad wasn't found in the list, or the source is something else.
        ImGui::TextColored(muted, "%s",
                           ctx->settings.input_source[0] == 2
                               ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                               : "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
    }
    if (listening) {
        ImGui::TextColored(colour_or(style, &LauncherStyle::warn_colour, ImGuiCol_Text), "%s",
                           "Listening... (Esc cancels, Backspace unbinds)");
    }
}
