// The PlayStation binding tables: three fixed columns of gamepad or
// keyboard cells in the pad's own order, with Map All and the profile save.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/panels/pages/config_page_sections.h"
#include "launcher/panels/pages/launcher_config_page.h"
#include "launcher/panels/pages/launcher_rows.h"
#include "launcher/panels/state/binding_glue.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/panel_helpers.h"
#include "runtime/common/text.h"

namespace {

// Shows one player's bindings as a grid of gamepad or keyboard cells, depending on whether the
// player has a pad. Clicking a cell starts a capture in the shared ctx->capture, and later passes
// read that state to highlight the waiting cell and print the status line under the grid. Both
// views share the grid, the label width and the action row, and differ in their cells and save
// function. Player numbers are zero-based here but passed as p + 1 to the reset, save and
// key-setting functions.
constexpr int kPsxRows = 8;
constexpr int kPsxColumns = 3;
// Column by column: the directions and left stick, the face buttons and
// right stick, the shoulders, Start, Select and the stick clicks.
const int kPsxOrder[kPsxColumns][kPsxRows] = {
    {0, 1, 2, 3, 16, 17, 18, 19},
    {6, 5, 7, 4, 20, 21, 22, 23},
    {8, 9, 10, 11, 14, 15, 12, 13},
};
const char* const kMapAllSuffix = " \xE2\x80\x94 Map All";

// Gives "?" when there is no descriptor or b lies outside either the platform's buttons or the
// binding rows, so callers can pass any index, as label_column does for rows beyond the platform's
// button count.
const char* button_label(const LauncherContext* ctx, int b) {
    const PlatformDescriptor* d = ctx->descriptor;
    if (!d || !d->buttons || b < 0 || b >= d->button_count || b >= kLauncherBindingRows) return "?";
    return launcher_text_or_empty(d->buttons[b].label);
}

// Measures the label of every binding row in the current font and adds 20 pixels, with a floor of
// 90: a widest label of 60 gives 90, one of 100 gives 120.
float label_column(const LauncherContext* ctx) {
    float widest = 0.0f;
    for (int b = 0; b < kLauncherBindingRows; b++) widest = std::max(widest, ImGui::CalcTextSize(button_label(ctx, b)).x);
    return std::max(90.0f, widest + 20.0f);
}

// The two tests exclude each other, and a shortcut capture satisfies neither, so it lights no cell
// and prints no status line here.
bool pad_capture(const LauncherCapture& c) { return c.capturing && c.capture_gamepad && !c.capturing_key_shortcut; }
bool key_capture(const LauncherCapture& c) { return c.capturing && !c.capture_gamepad && !c.capturing_key_shortcut; }

// Works on the displayed text: an empty label and the literal "(unbound)" both mean no key.
bool bound(const char* label) { return label[0] && strcmp(label, "(unbound)") != 0; }

const char* key_cell(const LauncherContext* ctx, int p, int b, int slot) {
    return slot == 0 ? ctx->key_labels[p][b] : ctx->key_labels_alt[p][b];
}

// A capture just started waits for the pad to come back to rest first.
void wait_for_release(LauncherContext* ctx, int p) {
    if (ctx->capture.capturing && !launcher_pad_is_idle(ctx->pad_index[p])) ctx->capture.capture_wait_release = 1;
}

bool begin_grid(const char* id, float column) {
    if (!ImGui::BeginTable(id, kPsxColumns, ImGuiTableFlags_SizingFixedFit)) return false;
    for (int c = 0; c < kPsxColumns; c++) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, column);
    return true;
}

// Map All Bindings, Reset to Defaults and, against the right edge, Save
// Profile storing through save; true when Map All was pressed.
bool action_row(LauncherContext* ctx, int p, void (*save)(LauncherContext*, int), ConfigSaved saved) {
    // The press is returned so that pad_view can also wait for a held pad button to be let go;
    // key_view ignores the result.
    const bool map_all = ImGui::Button("Map All Bindings");
    if (map_all) launcher_map_all(ctx);
    ImGui::SameLine();
    if (ImGui::Button("Reset to Defaults")) launcher_controls_reset_player(ctx, p + 1);
    launcher_align_right(120.0f, ImGui::GetStyle().ItemSpacing.x);
    if (ImGui::Button("Save Profile", ImVec2(120.0f, 0.0f))) {
        save(ctx, p + 1);
        config_mark_saved(saved);
    }
    return map_all;
}

void pad_view(LauncherContext* ctx, const LauncherStyle& s, int p) {
    char title[48];
    snprintf(title, sizeof title, "GAMEPAD BINDINGS - PLAYER %d", p + 1);
    launcher_coloured_text(s.header_colour, title);
    const float L = label_column(ctx);
    LauncherCapture& cap = ctx->capture;
    // Each column holds the label, the 140 pixel button and 16 pixels of space before the next.
    if (begin_grid("psx_pad_binds", L + 140.0f + 16.0f)) {
        for (int r = 0; r < kPsxRows; r++) {
            ImGui::TableNextRow();
            for (int c = 0; c < kPsxColumns; c++) {
                ImGui::TableNextColumn();
                const int b = kPsxOrder[c][r];
                // Many cells can show the same text, such as "(unbound)"; the button number keeps
                // their Dear ImGui IDs distinct.
                ImGui::PushID(b);
                config_cell_label(button_label(ctx, b), s, L);
                const bool here = pad_capture(cap) && cap.capture_button == b;
                const char* text = here ? (cap.capture_wait_release ? "[ release button... ]" : "[ press a button... ]")
                                   : ctx->pad_labels[p][b][0] ? ctx->pad_labels[p][b]
                                                              : "(unbound)";
                if (config_button(text, ImVec2(140.0f, 0.0f), here ? &s.accent_colour : nullptr)) {
                    // The order matters: map_all and the wait flag are cleared first, so a
                    // single-cell capture does not carry on a Map All run, and wait_for_release
                    // comes last because it looks at the capture just started and may set the flag
                    // again.
                    cap.map_all = 0;
                    cap.capture_wait_release = 0;
                    launcher_capture_pad_button(ctx, b);
                    wait_for_release(ctx, p);
                }
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    if (action_row(ctx, p, launcher_psx_device_save, kSavedPsxPad)) wait_for_release(ctx, p);
    if (pad_capture(cap)) {
        char status[192];
        const char* suffix = cap.map_all ? kMapAllSuffix : "";
        if (cap.capture_wait_release) {
            snprintf(status, sizeof status, "Release Button (Esc cancels, Backspace unbinds)%s", suffix);
        } else {
            snprintf(status, sizeof status, "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                     button_label(ctx, cap.capture_button), suffix);
        }
        launcher_coloured_text(s.warn_colour, status);
    }
    config_saved_note(s, kSavedPsxPad);
}

// One key cell; slot 0 is the primary key and slot 1 the alternate. Text and colour follow the
// same priority: capturing, then an empty alternate as a muted dash, then the label, in the
// warning colour when the key is shared.
void key_button(LauncherContext* ctx, const LauncherStyle& s, int p, int b, int slot) {
    LauncherCapture& cap = ctx->capture;
    const char* label = key_cell(ctx, p, b, slot);
    const bool here = key_capture(cap) && cap.capture_button == b && cap.capture_slot == slot;
    const bool is_bound = bound(label);
    char others[160];
    // others is filled only for a bound key, and is read below only when shared is above 0.
    const int shared = is_bound ? launcher_key_shared_with(ctx, p, b, slot, others, sizeof others) : 0;
    const char* text = here ? "[ press... ]" : !is_bound && slot == 1 ? "-" : label[0] ? label : "(unbound)";
    const LauncherColour* colour = here                  ? &s.accent_colour
                                   : !is_bound && slot == 1 ? &s.muted_colour
                                   : shared > 0          ? &s.warn_colour
                                                         : nullptr;
    ImGui::PushID(slot);
    if (config_button(text, ImVec2(112.0f, 0.0f), colour)) {
        cap.map_all = 0;
        launcher_capture_button_slot(ctx, b, slot);
    }
    if (ImGui::IsItemHovered()) {
        // Clearing is refused during a capture, whichever cell is being captured. The tooltip is
        // left out for the pass that clears and for the capturing cell itself.
        if (is_bound && !cap.capturing && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
            launcher_keyboard_bind_set(ctx, p + 1, b, slot, 0);
        } else if (!here) {
            const char* which = slot == 0 ? "Primary" : "Alternate";
            const char* shown = label[0] ? label : "(unbound)";
            char tip[320];
            if (shared > 0) {
                snprintf(tip, sizeof tip,
                         "%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear",
                         which, shown, others);
            } else {
                snprintf(tip, sizeof tip, "%s bind: %s\nClick to rebind (key or mouse button), right-click to clear",
                         which, shown);
            }
            // Passed through "%s" so a percent sign in a label is not read as a format.
            ImGui::SetTooltip("%s", tip);
        }
    }
    ImGui::PopID();
}

void key_view(LauncherContext* ctx, const LauncherStyle& s, int p) {
    char title[48];
    snprintf(title, sizeof title, "KEYBOARD BINDINGS - PLAYER %d", p + 1);
    launcher_coloured_text(s.header_colour, title);
    ImGui::SameLine();
    launcher_coloured_text(s.muted_colour, "  (click to rebind, right-click to clear; yellow = bound more than once)");
    const float L = label_column(ctx);
    // 224 is two 112 pixel buttons and 6 the gap between them.
    if (begin_grid("psx_key_binds", L + 224.0f + 6.0f + 16.0f)) {
        for (int r = 0; r < kPsxRows; r++) {
            ImGui::TableNextRow();
            for (int c = 0; c < kPsxColumns; c++) {
                ImGui::TableNextColumn();
                const int b = kPsxOrder[c][r];
                ImGui::PushID(b);
                config_cell_label(button_label(ctx, b), s, L);
                key_button(ctx, s, p, b, 0);
                ImGui::SameLine(0.0f, 6.0f);
                key_button(ctx, s, p, b, 1);
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }
    action_row(ctx, p, launcher_psx_keys_save, kSavedPsxKeys);
    const LauncherCapture& cap = ctx->capture;
    if (key_capture(cap)) {
        char status[192];
        snprintf(status, sizeof status, "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                 cap.capture_slot == 1 ? "an alternate key / mouse button" : "a key",
                 button_label(ctx, cap.capture_button), cap.map_all ? kMapAllSuffix : "");
        launcher_coloured_text(s.warn_colour, status);
    }
    config_saved_note(s, kSavedPsxKeys);
}

}  // namespace

// Counts the player's other cells that show the same key text as this one, over both slots of
// every row, and writes their button names to out. The button's own other slot counts too. If
// button 5 holds the same key in both slots, it adds 2 to the count but its name appears once.
// Returns 0 with an empty out for an unbound key or a player or button out of range.
int launcher_key_shared_with(const LauncherContext* ctx, int player, int button, int slot, char* out,
                             size_t capacity) {
    if (out && capacity > 0) out[0] = 0;
    if (!ctx || player < 0 || player >= kLauncherPlayers || button < 0 || button >= kLauncherBindingRows) return 0;
    const char* key = key_cell(ctx, player, button, slot == 1 ? 1 : 0);
    if (!bound(key)) return 0;
    int count = 0;
    std::string names;
    for (int b = 0; b < kLauncherBindingRows; b++) {
        bool listed = false;
        for (int k = 0; k < 2; k++) {
            if ((b == button && k == slot) || strcmp(key_cell(ctx, player, b, k), key) != 0) continue;
            count++;
            if (listed) continue;
            listed = true;
            if (!names.empty()) names += ", ";
            names += button_label(ctx, b);
        }
    }
    // 159 characters at most; the last name that did not fit is cut.
    if (out && capacity > 0) text_copy(out, std::min<size_t>(capacity, 160), names.c_str());
    return count;
}

void config_psx_bindings(LauncherContext* ctx, const LauncherStyle& s, int p) {
    launcher_begin_growing_child("cfg_binds", 0.0f, true);
    if (config_player_has_pad(ctx, p)) {
        pad_view(ctx, s, p);
    } else {
        key_view(ctx, s, p);
    }
    launcher_end_growing_child();
}
