// The system panel's BIOS rows: for a named BIOS the BIOS page with its
// status; otherwise the chosen BIOS or the bundled one with the status when
// there is one, and OpenBIOS and the FMV optimisation on "psx" and Clear
// elsewhere.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/common/page_colours.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_rows.h"
#include "launcher/panels/pages/launcher_save_pages.h"
#include "launcher/panels/pickers/launcher_media_pickers.h"
#include "launcher/panels/state/launcher_state_common.h"
#include "launcher/panels/state/panel_helpers.h"
#include "runtime/common/text.h"

namespace {

// "BIOS", the value cut to the room a button w wide leaves, and that button
// at the right edge; returns the value's x for the lines below it.
float bios_row(const LauncherContext* ctx, const LauncherStyle& s, const char* value, float button_w,
               const char* button, bool* clicked) {
    ImGui::AlignTextToFramePadding();
    launcher_coloured_text(s.muted_colour, "BIOS");
    ImGui::SameLine(0.0f, s.column_gap);
    // Measured after the label and before the value; callers hand it to SetCursorPosX to line up
    // what they draw underneath.
    const float value_x = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    char shown[kLauncherPathBytes + 8];
    // With 500 pixels free, a button of 96 and a spacing of 8, the value gets 396. The floor of 50
    // keeps the width positive in a narrow panel.
    launcher_text_ellipsis(value, std::max(50.0f, avail - button_w - s.item_spacing), shown, sizeof shown);
    launcher_coloured_text(ctx->bios_path[0] ? s.text_colour : s.muted_colour, shown);
    launcher_align_right(button_w, s.item_spacing);
    *clicked = launcher_button(button, button_w, 34.0f);
    return value_x;
}

// The status line: in the ok colour while the BIOS is usable and the last
// choice was kept, else in the warning colour.
void bios_status(const LauncherBiosState& state, const LauncherStyle& s, const char* text) {
    // Both flags count, since a working BIOS may still be in use after a new choice was refused,
    // and that refusal has to stand out.
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_vec(state.ok && !state.rejected ? s.ok_colour : s.warn_colour));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

void fmv_optimize(LauncherContext* ctx, const LauncherStyle& s, float x) {
    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    ImGui::SetCursorPosX(x);
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_vec(s.muted_colour));
    ImGui::TextWrapped(
        "Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe for rollback netplay "
        "\xE2\x80\x94 each peer may optimize independently.");
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    // Each new item starts again at the left margin, so the indent is set once more after the
    // spacer.
    ImGui::SetCursorPosX(x);
    // Needs a chosen game with a path, a size text other than "--" and no job running. The tip
    // below names the running job first and otherwise asks for a disc image.
    const bool ready =
        ctx->game_chosen && ctx->game_path[0] && std::strcmp(ctx->game_size_text, "--") != 0 && !ctx->busy;
    ImGui::BeginDisabled(!ready);
    if (launcher_button("Optimize FMV Playback", 0.0f, 34.0f)) launcher_request_fmv_optimize(ctx);
    ImGui::EndDisabled();
    const char* tip = ready
                          ? "Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses existing "
                            "generated C (no setup wizard)."
                          : (ctx->busy ? "A build job is already running." : "Select a disc image first.");
    launcher_item_tooltip(tip, true);
}

// Used when the context has no bios_name. It draws the row with Browse, then the status if there
// is one, then the buttons for the system, all indented to the x that bios_row returns.
void system_rows(LauncherContext* ctx, const LauncherStyle& s) {
    const bool gba = launcher_is_system(ctx, "gba");
    const bool psx = launcher_is_system(ctx, "psx");
    // Read once, so the value, the buttons and the tips of one frame agree even if a click changes
    // the path along the way.
    const bool chosen = ctx->bios_path[0] != 0;
    const char* value = chosen ? ctx->bios_path : (gba ? "Retail GBA BIOS required" : "OpenBIOS");
    bool browse = false;
    const float x = bios_row(ctx, s, value, 96.0f, "Browse", &browse);
    if (browse) launcher_pick_bios(ctx, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", 0);
    // The word on the last choice (a refused file, one waiting for a
    // rebuild) under the value.
    if (ctx->bios_state.status[0]) {
        ImGui::SetCursorPosX(x);
        bios_status(ctx->bios_state, s, ctx->bios_state.status);
    }
    if (psx) {
        ImGui::SetCursorPosX(x);
        ImGui::BeginDisabled(!chosen);
        if (launcher_button("Use OpenBIOS", 0.0f, 34.0f)) launcher_bios_verify(ctx, "");
        ImGui::EndDisabled();
        launcher_item_tooltip(chosen ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.",
                              true);
        // The optimisation block appears only on "psx", and only when the context carries a
        // pgo_job.
        if (ctx->pgo_job) fmv_optimize(ctx, s, x);
    } else if (chosen) {
        ImGui::SetCursorPosX(x);
        if (launcher_button("Clear", 0.0f, 34.0f)) launcher_bios_verify(ctx, "");
        launcher_item_tooltip(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                                  : "Stop using this BIOS and go back to the one included with this build.");
    }
}

}  // namespace

void launcher_page_system(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    const LauncherStyle& s = launcher_page_style(style);
    launcher_section_header("SYSTEM");
    // Pushed around both branches and popped once at the end. launcher_page_bios may return early,
    // but control still comes back here, so ImGui's style stack stays balanced.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 8.0f));
    if (ctx->bios_name) {
        launcher_page_bios(ctx, &s);
    } else {
        system_rows(ctx, s);
    }
    ImGui::PopStyleVar();
}

// The page for a BIOS with a name of its own. It can also be called directly, so it checks ctx and
// resolves the style again; the frame padding is then whatever the caller has set.
void launcher_page_bios(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    const LauncherStyle& s = launcher_page_style(style);
    const char* name = launcher_text_or_empty(ctx->bios_name);
    const LauncherBiosState& state = ctx->bios_state;
    const bool chosen = ctx->bios_path[0] != 0;
    // With no path chosen, state.ok tells a BIOS that was found without the user's help from one
    // that is still needed.
    const char* value = chosen ? ctx->bios_path : (state.ok ? "Found automatically" : "Not selected");
    bool pick = false;
    bios_row(ctx, s, value, 120.0f, "Select BIOS...", &pick);
    if (pick) {
        char title[160];
        // snprintf cuts a long name to fit the title buffer and still terminates it.
        std::snprintf(title, sizeof title, "Select %s", name);
        launcher_pick_bios(ctx, title, 0);
    }
    // Sized from the state's own array, so a full status text fits; only the line built from the
    // name can be cut.
    char status[sizeof state.status + 16];
    if (state.status[0]) {
        text_copy(status, sizeof status, state.status);
    } else {
        // Without a status text the line is made from the name, ending in "OK" or "required";
        // bios_status picks the colour from the same state.
        std::snprintf(status, sizeof status, "%s %s", name, state.ok ? "OK" : "required");
    }
    bios_status(state, s, status);
    // A BIOS that was found automatically has no selection to forget, so Clear and its tip are
    // left out.
    if (!chosen) return;
    if (launcher_button("Clear", 0.0f, 34.0f)) launcher_bios_verify(ctx, "");
    char tip[256];
    std::snprintf(tip, sizeof tip, "Forget this file and look for %s automatically (beside the game, then in bios/).",
                  name);
    launcher_item_tooltip(tip);
}
