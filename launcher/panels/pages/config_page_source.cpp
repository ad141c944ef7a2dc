// The configuration page's source section: the input source, the SNES, N64
// and PlayStation profile buttons with their rename dialogs, the deadzone.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "launcher/panels/pages/config_page_sections.h"
#include "launcher/panels/pages/launcher_config_page.h"
#include "launcher/panels/pages/launcher_controller.h"
#include "launcher/panels/pages/launcher_rows.h"
#include "launcher/panels/state/binding_glue.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/launcher_state_common.h"
#include "launcher/panels/state/panel_helpers.h"
#include "runtime/common/text.h"

namespace {

// Draws the input source combo, a row of profile buttons for the current system and the deadzone
// slider for one player. A Rename button copies the device name into g_config_page and sets an
// open flag; rename_dialog, called after the row in the same pass, sees the flag, opens the modal
// and on confirmation hands the text to that system's rename function. The flag and text live in
// g_config_page so that the dialog survives between passes.
constexpr float kRightButton = 130.0f;

typedef void (*RenameApply)(LauncherContext* ctx, int player, const char* name);

struct RenameDialog {
    const char* title;
    const char* prompt;
    const char* input_id;
    RenameApply apply;
};

// Indexed by ConfigRename, so the rows must stay in the order of that enum: SNES, N64,
// PlayStation.
const RenameDialog kDialogs[kRenameCount] = {
    {"Rename Controller", "Display name for this controller:", "##snes_rename_pad", launcher_snes_profile_rename},
    {"Rename Gamepad", "Display name for this gamepad:", "##n64_rename_pad", launcher_n64_rename_device},
    {"Rename Gamepad", "Display name for this gamepad:", "##rename_pad", launcher_psx_rename_device},
};

void open_rename(const LauncherContext* ctx, int p, ConfigRename which) {
    text_copy(g_config_page.rename_text[which], sizeof g_config_page.rename_text[which], ctx->device_name[p]);
    g_config_page.rename_open[which] = true;
}

void rename_dialog(LauncherContext* ctx, int p, ConfigRename which) {
    const RenameDialog& d = kDialogs[which];
    // Bound by reference because BeginPopupModal clears it when the title bar's close button is
    // pressed.
    bool& open = g_config_page.rename_open[which];
    if (!open) return;
    // OpenPopup and BeginPopupModal must run at the same level of the ID stack, so both are here
    // and open_rename just sets the flag.
    if (!ImGui::IsPopupOpen(d.title)) ImGui::OpenPopup(d.title);
    // Centred only on appearing, so the user can still drag it.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(d.title, &open, ImGuiWindowFlags_AlwaysAutoResize)) return;
    char* text = g_config_page.rename_text[which];
    ImGui::TextUnformatted(d.prompt);
    ImGui::SetNextItemWidth(320.0f);
    const bool enter = ImGui::InputText(d.input_id, text, sizeof g_config_page.rename_text[which],
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::Button("Cancel", ImVec2(120.0f, 0.0f))) {
        open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(text[0] == 0);
    const bool ok = ImGui::Button("OK", ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    // Enter bypasses the disabled OK button, so the empty name is checked again; open is checked
    // because Cancel may have cleared it earlier in this same pass.
    if ((ok || enter) && text[0] && open) {
        d.apply(ctx, p + 1, text);
        open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

const char* const kSaveTip = "Store this controller's mapping, name and deadzone so it comes back next time it is selected";

void snes_profile_row(LauncherContext* ctx, int p) {
    ImGui::SameLine();
    // Without a gamepad and device id the row's buttons are drawn dimmed and ignore clicks.
    ImGui::BeginDisabled(!config_player_has_pad(ctx, p));
    if (ImGui::Button("Save Profile")) launcher_snes_profile_save(ctx, p + 1);
    launcher_item_tooltip(kSaveTip, true);
    ImGui::SameLine();
    if (ImGui::Button("Rename")) open_rename(ctx, p, kRenameSnes);
    launcher_align_right(kRightButton, ImGui::GetStyle().ItemSpacing.x);
    if (ImGui::Button("Delete Profile", ImVec2(kRightButton, 0.0f))) launcher_snes_profile_delete(ctx, p + 1);
    launcher_item_tooltip("Forget this controller's saved profile. The mapping in use is not changed.", true);
    ImGui::EndDisabled();
}

void n64_profile_row(LauncherContext* ctx, const LauncherStyle& s, int p) {
    ImGui::SameLine();
    ImGui::BeginDisabled(!config_player_has_pad(ctx, p));
    if (ImGui::Button("Save Profile")) {
        launcher_n64_device_save(ctx, p + 1);
        config_mark_saved(kSavedN64);
    }
    launcher_item_tooltip(kSaveTip, true);
    ImGui::SameLine();
    if (ImGui::Button("Rename Gamepad")) open_rename(ctx, p, kRenameN64);
    launcher_align_right(kRightButton, ImGui::GetStyle().ItemSpacing.x);
    if (ImGui::Button("Delete Gamepad", ImVec2(kRightButton, 0.0f))) launcher_n64_forget_device(ctx, p + 1);
    launcher_item_tooltip("Forget this controller's saved mapping, name and deadzone.", true);
    ImGui::EndDisabled();
    // Drawn after EndDisabled so the note is not dimmed with the buttons.
    config_saved_note(s, kSavedN64);
}

// Has no Save Profile: for PlayStation that button stands below the binding grid.
void psx_device_row(LauncherContext* ctx, int p) {
    ImGui::SameLine();
    ImGui::BeginDisabled(!config_player_has_pad(ctx, p));
    if (ImGui::Button("Rename Gamepad")) open_rename(ctx, p, kRenamePsx);
    launcher_align_right(kRightButton, ImGui::GetStyle().ItemSpacing.x);
    if (ImGui::Button("Delete Gamepad", ImVec2(kRightButton, 0.0f))) launcher_psx_forget_device(ctx, p + 1);
    ImGui::EndDisabled();
}

}  // namespace

// Widens the range just when the current value needs it: 50 gives a slider up to 50, 51 gives one
// up to 100. With AlwaysClamp a value typed with Ctrl+click is held to the same limit, so from 50
// or less the slider cannot go above 50.
int launcher_deadzone_slider_max(int value) { return value > 50 ? 100 : 50; }

void config_source_section(LauncherContext* ctx, const LauncherStyle& s, int p) {
    launcher_begin_growing_child("cfg_src", 0.0f, true);
    char title[48];
    snprintf(title, sizeof title, "%s %d", "CONTROLLER - PLAYER", p + 1);
    launcher_coloured_text(s.header_colour, title);
    ImGui::Spacing();

    ImGui::AlignTextToFramePadding();
    launcher_coloured_text(s.muted_colour, "Input source");
    ImGui::SameLine(0.0f, s.column_gap);
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo("##csrc", launcher_input_device_label(ctx, p))) {
        launcher_page_controller_source(ctx, p);
        ImGui::EndCombo();
    }
    // The N64 and PlayStation dialogs share a popup title, which works because at most one branch
    // runs; any other system gets just the combo.
    if (launcher_is_system(ctx, "snes")) {
        snes_profile_row(ctx, p);
        rename_dialog(ctx, p, kRenameSnes);
    } else if (launcher_is_system(ctx, "n64")) {
        n64_profile_row(ctx, s, p);
        rename_dialog(ctx, p, kRenameN64);
    } else if (launcher_is_system(ctx, "psx")) {
        psx_device_row(ctx, p);
        rename_dialog(ctx, p, kRenamePsx);
    }

    launcher_row_label("Deadzone", &s, 0.0f);
    // A copy: the slider edits it and launcher_set_deadzone is given the change.
    int deadzone = ctx->settings.pad_deadzone[p];
    ImGui::SetNextItemWidth(240.0f);
    if (ImGui::SliderInt("##dz", &deadzone, 0, launcher_deadzone_slider_max(deadzone), "%d%%",
                         ImGuiSliderFlags_AlwaysClamp)) {
        launcher_set_deadzone(ctx, p, deadzone);
    }
    launcher_end_growing_child();
}
