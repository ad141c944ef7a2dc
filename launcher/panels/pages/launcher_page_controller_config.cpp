// The controller configuration page: one player's source and profile, pak,
// mouse, motion and camera sections, the binding tables, the light gun and
// the shortcut tables. The sections live in the config_page_* files.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pages/config_page_sections.h"
#include "launcher/panels/pages/launcher_controller.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_rows.h"
#include "launcher/panels/state/binding_glue.h"
#include "launcher/panels/state/launcher_shortcuts.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/launcher_state_common.h"
#include "launcher/panels/state/panel_helpers.h"

// Draws one player's controller settings with ImGui, rebuilt from the launcher context each frame:
// widgets edit local copies, and changes go back through setter and toggle calls.
// launcher_page_controller_config clamps the player index once, then runs the sections in screen
// order, each gated by an offer flag, the input source or the player's number. The helpers ahead
// of the anonymous namespace can be called from other sources too. The state they share is this
// global, whose saved_until times let the saved note expire without a reset.
ConfigPageState g_config_page;

// Each ConfigSaved value indexes its own deadline, so a save in one place does not light the note
// in another.
void config_saved_note(const LauncherStyle& s, ConfigSaved which) {
    if (ImGui::GetTime() < g_config_page.saved_until[which]) launcher_coloured_text(s.header_colour, "Input Profile Saved!");
}

// Uses the same ImGui clock as the test above: marked at 10.0, the note shows until 12.5. Marking
// again earlier simply moves the deadline on.
void config_mark_saved(ConfigSaved which) { g_config_page.saved_until[which] = ImGui::GetTime() + 2.5; }

// Source 2 is not enough by itself; the device id must be non-empty as well. The index is used
// unchecked, so callers pass a clamped player.
bool config_player_has_pad(const LauncherContext* ctx, int p) {
    return ctx->settings.input_source[p] == 2 && ctx->pad_device_id[p][0];
}

// Lines up the next widget at a fixed distance from the label's start by turning the unused width
// into the SameLine gap. With column 100, a 60 pixel label gets a gap of 40, while a 98 pixel
// label would get 2 and is given the minimum of 6.
void config_cell_label(const char* label, const LauncherStyle& s, float column) {
    ImGui::AlignTextToFramePadding();
    const char* text = launcher_text_or_empty(label);
    launcher_coloured_text(s.muted_colour, text);
    ImGui::SameLine(0.0f, std::max(6.0f, column - ImGui::CalcTextSize(text).x));
}

// A null text_colour keeps the current style. Push and pop test the same pointer so that ImGui's
// colour stack stays balanced, and the click is held in a local so the pop still runs before the
// return.
bool config_button(const char* text, ImVec2 size, const LauncherColour* text_colour) {
    if (text_colour) ImGui::PushStyleColor(ImGuiCol_Text, launcher_vec(*text_colour));
    const bool clicked = launcher_button(text, size.x, size.y);
    if (text_colour) ImGui::PopStyleColor();
    return clicked;
}

namespace {

void pak_section(LauncherContext* ctx, const LauncherStyle* style, int p) {
    launcher_begin_growing_child("cfg_pak", 0.0f, true);
    launcher_section_header("CONTROLLER PAK");
    ImGui::PushID(p);
    // The combo runs before the kind is read, so a change it stores already selects the matching
    // controls in this frame.
    launcher_pak_kind_combo(ctx, p, ImGui::GetContentRegionAvail().x);
    const int kind = launcher_pak_kind(ctx, p);
    for (const PakKind& row : g_pak_kinds) {
        // Extra controls appear for kinds 0 and 1, and just for the table row of the current kind.
        // For other kinds the section ends after the combo.
        if (row.kind != kind || (kind != 0 && kind != 1) || !row.row_draw) continue;
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        row.row_draw(ctx, style, p);
    }
    ImGui::PopID();
    launcher_end_growing_child();
}

// Null means there is no such button: no descriptor, no table, or an index outside it such as the
// -1 stored for None. The caller chooses its own fallback text.
const char* descriptor_button_label(const PlatformDescriptor* d, int row) {
    if (!d || !d->buttons || row < 0 || row >= d->button_count) return nullptr;
    return launcher_text_or_empty(d->buttons[row].label);
}

void mouse_section(LauncherContext* ctx, const LauncherStyle* style) {
    static const char* const kClicks[] = {"Left click", "Right click", "Middle click"};
    launcher_begin_growing_child("cfg_mouse", 0.0f, true);
    launcher_section_header("MOUSE");
    launcher_row_label("Sensitivity", style, 0.0f);
    float sensitivity = ctx->mouse_sensitivity;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::SliderFloat("##msens", &sensitivity, 0.01f, 0.5f, "%.2f")) launcher_set_mouse_sensitivity(ctx, sensitivity);
    bool invert_x = ctx->mouse_invert_x != 0;
    // The toggle takes no value and the bool is a throwaway copy, so the call must run once per
    // click and not on each frame.
    if (ImGui::Checkbox("Invert X", &invert_x)) launcher_toggle_mouse_invert_x(ctx);
    bool invert_y = ctx->mouse_invert_y != 0;
    if (ImGui::Checkbox("Invert Y", &invert_y)) launcher_toggle_mouse_invert_y(ctx);
    const PlatformDescriptor* d = ctx->descriptor;
    // A missing table or a negative count becomes 0, which leaves None as the sole choice. It also
    // keeps each row of the loop below in range, so the label lookup cannot take its null path
    // there.
    const int buttons = d && d->buttons ? std::max(0, d->button_count) : 0;
    for (int k = 0; k < 3; k++) {
        // The three combos share one widget id, so the click index has to be pushed to tell them
        // apart. The row index does the same for buttons with equal labels.
        ImGui::PushID(k);
        launcher_row_label(kClicks[k], style, 0.0f);
        const int current = ctx->mouse_buttons[k];
        const char* preview = descriptor_button_label(d, current);
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::BeginCombo("##mbtn", preview ? preview : "None")) {
            if (ImGui::Selectable("None", current < 0)) launcher_set_mouse_button(ctx, k, -1);
            for (int row = 0; row < buttons; row++) {
                ImGui::PushID(row);
                if (ImGui::Selectable(descriptor_button_label(d, row), current == row)) {
                    launcher_set_mouse_button(ctx, k, row);
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
    launcher_end_growing_child();
}

void zapper_section(LauncherContext* ctx, const LauncherStyle& s) {
    launcher_begin_growing_child("cfg_zapper", 0.0f, true);
    launcher_coloured_text(s.accent_colour, "ZAPPER (LIGHT GUN)");
    launcher_coloured_text(s.muted_colour, "The mouse is the Zapper: move to aim, left-click to fire.");
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    bool mouse = ctx->zapper_mouse != 0;
    if (ImGui::Checkbox("Mouse acts as the Zapper", &mouse)) launcher_toggle_zapper_mouse(ctx);
    bool crosshair = ctx->zapper_crosshair != 0;
    if (ImGui::Checkbox("Show crosshair (hides the OS cursor)", &crosshair)) launcher_toggle_zapper_crosshair(ctx);
    launcher_end_growing_child();
}

}  // namespace

void launcher_page_controller_config(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    const LauncherStyle& s = launcher_page_style(style);
    // This index goes straight into the per-player arrays, so an out-of-range selection is pulled
    // to the nearest valid player first.
    const int p = launcher_clamp(ctx->selected_player, 0, kLauncherPlayers - 1);
    // The refresh is requested while a pad has an id but no name, and stops once the name is
    // filled in.
    if (launcher_is_system(ctx, "psx") && config_player_has_pad(ctx, p) && !ctx->device_name[p][0]) {
        launcher_psx_device_names_refresh(ctx);
    }
    config_source_section(ctx, s, p);
    if (p < launcher_active_players(ctx)) pak_section(ctx, &s, p);
    // Source 1 is required besides the host's offer. The mouse values are single fields of the
    // context, not one set per player.
    if (ctx->mouse_offer && ctx->settings.input_source[p] == 1) mouse_section(ctx, &s);
    if (p == 0) {
        if (ctx->motion_offer) config_motion_section(ctx, s);
        config_camera_section(ctx, s);
    }
    // Returning here hides more than the binding tables: the light gun and shortcut sections below
    // are skipped too.
    if (ctx->bindings_hidden) return;
    if (launcher_is_system(ctx, "psx")) {
        config_psx_bindings(ctx, s, p);
    } else {
        config_generic_bindings(ctx, s, p);
    }
    if (ctx->zapper_offer) zapper_section(ctx, s);
    if (ctx->shortcut_count > 0 && ctx->shortcut_names) {
        launcher_begin_growing_child("cfg_assist_binds", 0.0f, true);
        launcher_page_shortcuts(ctx, &s);
        launcher_end_growing_child();
    }
}
