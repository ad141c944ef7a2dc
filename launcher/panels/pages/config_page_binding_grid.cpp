// The binding grid of every system but the PlayStation: one or two key
// slots or a gamepad cell per button, in the descriptor's fixed grid or as
// many columns as fit, with Auto Map All chaining one capture per frame.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "launcher/panels/pages/config_page_sections.h"
#include "launcher/panels/pages/launcher_config_page.h"
#include "launcher/panels/state/binding_glue.h"
#include "launcher/panels/state/launcher_shortcuts.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/panel_helpers.h"
#include "runtime/common/text.h"

// Draws a player's binding cells and runs a chain that asks for one input after another. Each
// frame config_generic_bindings settles the mode, refreshes the labels, lays out the buttons and
// draws a cell for each, then auto_map_row advances the chain and shows its state. Cells and chain
// both start captures through the context, whose capture state tells them what is being waited
// for. The chain itself lives in this global between frames: index counts the captures started,
// player is zero-based, and -1 means idle.
LauncherAutoMap g_launcher_auto_map = {-1, -1};

namespace {

// Worked out anew each frame. While the runtime holds the bindings there is one slot, whatever the
// descriptor asks for.
struct GridMode {
    bool runtime;   // the running runtime holds the bindings
    int slots;      // key slots per button: 1 or 2
    bool gamepad;   // cells take gamepad inputs
};

const char* button_label(const PlatformDescriptor* d, int b) {
    if (!d->buttons || b < 0 || b >= d->button_count) return "?";
    return launcher_text_or_empty(d->buttons[b].label);
}

// The product must equal the number of buttons drawn, because the order table is then read once
// per button; otherwise the columns are chosen by width.
bool fixed_grid(const PlatformDescriptor* d, int n) {
    return d->binding_grid_order && n > 0 && d->binding_grid_columns * d->binding_grid_rows == n;
}

void stop_auto_map() { g_launcher_auto_map = {-1, -1}; }

// A shortcut capture uses the same state, so it is ruled out before the button is compared.
bool binding_capture_of(const LauncherCapture& c, int b, bool gamepad) {
    return c.capturing && !c.capturing_key_shortcut && (c.capture_gamepad != 0) == gamepad && c.capture_button == b;
}

const char* key_name_or_unbound(int32_t code) {
    const char* name = code >= 1 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
    return name && name[0] ? name : "(unbound)";
}

void cell(LauncherContext* ctx, const LauncherStyle& s, const GridMode& m, int p, int b) {
    const LauncherCapture& cap = ctx->capture;
    // These widths are counted again in the column width C of config_generic_bindings; change them
    // together.
    const float width = m.slots == 1 ? 160.0f : 118.0f;
    if (m.slots == 1 && m.gamepad) {
        ImGui::PushID("pad");
        const bool here = binding_capture_of(cap, b, true);
        char label[49];
        if (here) {
            text_copy(label, sizeof label, "[ press a button... ]");
        } else if (m.runtime) {
            launcher_pad_code_label(ctx->runtime_pad_codes[p][b], label, sizeof label);
        } else {
            text_copy(label, sizeof label, ctx->pad_labels[p][b][0] ? ctx->pad_labels[p][b] : "(unbound)");
        }
        if (config_button(label, ImVec2(width, 0.0f), here ? &s.accent_colour : nullptr)) {
            launcher_capture_pad_button(ctx, b);
        }
        ImGui::PopID();
        return;
    }
    for (int k = 0; k < m.slots; k++) {
        if (k > 0) ImGui::SameLine(0.0f, 6.0f);
        // Both slots may show the same text, such as "(unbound)", so the slot number keeps their
        // ImGui IDs apart.
        ImGui::PushID(k);
        const bool here = binding_capture_of(cap, b, false) && cap.capture_slot == k;
        const char* label = k == 0 ? ctx->key_labels[p][b] : ctx->key_labels_alt[p][b];
        if (m.runtime) label = key_name_or_unbound(ctx->runtime_key_codes[p][b]);
        if (!label[0]) label = "(unbound)";
        if (config_button(here ? "[ press a key... ]" : label, ImVec2(width, 0.0f), here ? &s.accent_colour : nullptr)) {
            if (m.slots == 1) {
                launcher_capture_button(ctx, b);
            } else {
                launcher_capture_button_slot(ctx, b, k);
            }
        }
        ImGui::PopID();
    }
}

// Index 0 counts as no pad, so it never holds the chain back.
bool pad_busy(const LauncherContext* ctx, int p) {
    return ctx->pad_index[p] != 0 && !launcher_pad_is_idle(ctx->pad_index[p]);
}

// One step of the chain: at most one capture starts per frame, and only once
// the last one has ended and the pad is back at rest.
void auto_map_step(LauncherContext* ctx, const GridMode& m, int p, int count, bool grid) {
    // Tested before the capture check, so Esc ends the whole chain even while a capture is
    // waiting.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
        stop_auto_map();
        return;
    }
    if (ctx->capture.capturing) return;
    if (m.gamepad && pad_busy(ctx, p)) return;
    LauncherAutoMap& a = g_launcher_auto_map;
    if (a.index < count) {
        const int button = grid ? ctx->descriptor->binding_grid_order[a.index] : a.index;
        // Advanced as the capture starts, so index is the 1-based number of the button being asked
        // for, as the status line prints it.
        a.index++;
        if (m.gamepad) {
            launcher_capture_pad_button(ctx, button);
        } else {
            launcher_capture_button(ctx, button);
        }
    }
    // The chain ends as its last capture starts: with 2 buttons, the first is shown as 1/2 and the
    // second is left to the plain "Listening..." text.
    if (a.index >= count) stop_auto_map();
}

void auto_map_row(LauncherContext* ctx, const LauncherStyle& s, const GridMode& m, int p, int count, bool grid) {
    const PlatformDescriptor* d = ctx->descriptor;
    LauncherAutoMap& a = g_launcher_auto_map;
    // A chain belongs to one player: another player's page neither advances it nor offers to
    // cancel it.
    bool active = a.index >= 0 && a.player == p;
    if (active) {
        auto_map_step(ctx, m, p, count, grid);
        if (ImGui::Button("Cancel Auto Map")) stop_auto_map();
    } else if (ImGui::Button("Auto Map All")) {
        a = {0, p};
    }
    ImGui::SameLine();
    if (ImGui::Button("Reset to Defaults")) {
        if (m.runtime) {
            launcher_revert_player_bindings(ctx, p);
        } else {
            // This call takes the player counted from 1, the one above from 0.
            launcher_controls_reset_player(ctx, p + 1);
        }
    }
    // Read again, because the step or a button above may have started or ended the chain.
    active = a.index >= 0 && a.player == p;
    const LauncherCapture& cap = ctx->capture;
    if (active) {
        // On the frame of the click index is still 0, so the first button is named.
        int i = a.index - 1;
        if (i < 0 || i >= count) i = 0;
        if (grid) i = d->binding_grid_order[i];
        if (!m.gamepad || ctx->pad_index[p] == 0 || cap.capturing || !pad_busy(ctx, p)) {
            char status[160];
            snprintf(status, sizeof status, "Auto Map %d/%d - press %s%s", a.index, count, button_label(d, i),
                     m.gamepad ? " on the controller" : "");
            launcher_coloured_text(s.accent_colour, status);
        } else {
            launcher_coloured_text(s.warn_colour, "Auto Map - release the controller to continue");
        }
    } else if (cap.capturing) {
        launcher_coloured_text(s.warn_colour, "Listening... (Esc cancels, Backspace unbinds)");
    }
}

}  // namespace

int launcher_binding_grid(const LauncherContext* ctx, int player, int columns_fit, int32_t* buttons, int max,
                          int* columns) {
    if (columns) *columns = 1;
    if (!ctx || !ctx->descriptor || !buttons || max < 1) return 0;
    const PlatformDescriptor* d = ctx->descriptor;
    const int n = std::min(launcher_binding_rows(ctx, player), max);
    if (fixed_grid(d, n)) {
        const int cols = d->binding_grid_columns, rows = d->binding_grid_rows;
        // The order table runs down the columns while the cells fill along the rows. With 2
        // columns and 3 rows the cells take entries 0, 3, 1, 4, 2, 5.
        for (int k = 0; k < n; k++) buttons[k] = d->binding_grid_order[k / cols + (k % cols) * rows];
        if (columns) *columns = cols;
        return n;
    }
    for (int k = 0; k < n; k++) buttons[k] = k;
    // A page narrower than one column gives 0 here, hence at least 1.
    if (columns) *columns = std::clamp(columns_fit, 1, 4);
    return n;
}

void config_generic_bindings(LauncherContext* ctx, const LauncherStyle& s, int p) {
    const PlatformDescriptor* d = ctx->descriptor;
    if (!d) return;  // the grid is the descriptor's buttons
    GridMode m;
    m.runtime = ctx->runtime_keybinds != 0;
    m.slots = m.runtime ? 1 : std::clamp<int>(d->keyboard_slots, 1, 2);
    launcher_controls_refresh_all(ctx);
    m.gamepad = (m.runtime || d->gamepad_bindings) && ctx->settings.input_source[p] == 2;

    launcher_begin_growing_child("cfg_binds", 0.0f, true);
    char title[48];
    snprintf(title, sizeof title, "%s BINDINGS - PLAYER %d", m.runtime || d->gamepad_bindings ? "INPUT" : "KEYBOARD", p + 1);
    launcher_coloured_text(s.header_colour, title);

    const int n = launcher_binding_rows(ctx, p);
    float widest = 0.0f;
    for (int b = 0; b < n; b++) widest = std::max(widest, ImGui::CalcTextSize(button_label(d, b)).x);
    const float L = std::max(70.0f, widest + 20.0f);
    // Label, slots, gap and padding. A widest label of 64 gives L = 84 and C = 260 for one slot or
    // 342 for two, so a width of 800 fits 3 or 2 columns.
    const float C = m.slots == 1 ? L + 160.0f + 16.0f : L + 118.0f + 6.0f + 118.0f + 16.0f;
    int32_t buttons[kLauncherBindingRows];
    int columns = 1;
    const int count = launcher_binding_grid(ctx, p, static_cast<int>(ImGui::GetContentRegionAvail().x / C), buttons,
                                            kLauncherBindingRows, &columns);
    if (count > 0 && ImGui::BeginTable("binds", columns, ImGuiTableFlags_SizingFixedFit)) {
        for (int c = 0; c < columns; c++) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, C);
        for (int k = 0; k < count; k++) {
            ImGui::TableNextColumn();
            const int b = buttons[k];
            ImGui::PushID(b);
            config_cell_label(button_label(d, b), s, L);
            cell(ctx, s, m, p, b);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // The same count as the layout, so the chain follows the fixed order exactly when the grid is
    // drawn in it.
    auto_map_row(ctx, s, m, p, count, fixed_grid(d, count));
    launcher_end_growing_child();
}
