/*
 * Draws the audio and hotkeys pages afresh on each call, reading values from the launcher context.
 * No state is held here: a click calls a launcher function with the context, and the next frame
 * shows the outcome. Optional audio rows appear only when the context offers them. The hotkeys
 * page fetches one bit mask of offered rows and uses it to measure names, draw rows and find
 * shared bindings, so the three agree.
 */
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/panels/common/page_colours.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_rows.h"
#include "launcher/panels/pickers/launcher_pickers.h"
#include "launcher/panels/state/launcher_shortcuts.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/panel_helpers.h"

namespace {

// Without a style the colour comes from ImGui's current theme, so both pages can be drawn with a
// null style.
ImVec4 colour_or(const LauncherStyle* style, LauncherColour LauncherStyle::*member, ImGuiCol fallback) {
    return style ? launcher_vec(style->*member) : ImGui::GetStyle().Colors[fallback];
}

// Another offered row shows the same binding: the warning colour says so.
bool hotkey_shared(const LauncherContext* ctx, uint32_t rows, int row) {
    // Bindings are compared by their displayed text. An empty label means unbound, and two unbound
    // rows do not count as shared.
    const char* label = ctx->hotkey_labels[row];
    if (!label[0]) return false;
    for (int i = 0; i < kLauncherHotkeyRows; i++) {
        // Bit i of the mask stands for row i, so a mask of 5 offers rows 0 and 2. A row that is
        // not offered cannot cause a warning.
        if (i != row && (rows & (1u << i)) && strcmp(ctx->hotkey_labels[i], label) == 0) return true;
    }
    return false;
}

}  // namespace

void launcher_page_audio(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    launcher_section_header("AUDIO");
    if (!(ctx->descriptor && ctx->descriptor->fixed_sample_rate == 1)) {
        launcher_row_cycle(ctx, style, "Sample rate", nullptr, launcher_cycle_sample_rate, launcher_sample_rate_label);
        launcher_item_tooltip_delayed("Choose the host audio output sample rate. Game and music speed stay unchanged.",
                                      false, 320.0f);
    }
    // "-", the value centred in its slot and "+" fill the control area.
    constexpr float kStep = 32.0f, kGap = 6.0f, kSlot = 74.0f;
    // The reserved width is 32 + 6 + 74 + 6 + 32 = 150, and the SameLine offsets below must add up
    // to the same layout.
    launcher_row_label_right("Volume", style, kStep + kGap + kSlot + kGap + kStep);
    ImGui::PushID("vol");
    // Taken before the first button so that the text and "+" are placed from one origin; the "+"
    // then stays put as the number changes width.
    const float x = ImGui::GetCursorPosX();
    if (launcher_button("-", kStep, 30.0f)) launcher_step_volume(ctx, -5);
    char volume[16];
    snprintf(volume, sizeof volume, "%d%s", ctx->settings.volume, "%");
    const float text_w = ImGui::CalcTextSize(volume).x;
    // Text 30 wide in the 74 slot is moved in by 22 and starts 60 right of x. Text wider than the
    // slot starts at the slot's left edge.
    ImGui::SameLine(x + kStep + kGap + std::max(0.0f, (kSlot - text_w) / 2.0f));
    ImGui::TextUnformatted(volume);
    ImGui::SameLine(x + kStep + kGap + kSlot + kGap);
    if (launcher_button("+", kStep, 30.0f)) launcher_step_volume(ctx, 5);
    launcher_item_tooltip_delayed("Adjust the game's output volume.", false, 320.0f);
    ImGui::PopID();

    if (ctx->audio_devices && ctx->audio_device_count >= 1) {
        launcher_row_label("Output device", style, 0.0f);
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
        if (ImGui::BeginCombo("##audiodev", launcher_audio_device_label(ctx))) {
            // An empty stored name means the system default, which is requested by passing null.
            if (ImGui::Selectable("(system default)", ctx->audio_device[0] == '\0')) {
                launcher_set_audio_device(ctx, nullptr);
            }
            for (int i = 0; i < ctx->audio_device_count; i++) {
                const char* name = ctx->audio_devices[i];
                if (!name || !name[0]) continue;
                // The index gives each row its own id, so two devices with the same name do not
                // clash.
                ImGui::PushID(i);
                if (ImGui::Selectable(name, strcmp(ctx->audio_device, name) == 0)) launcher_set_audio_device(ctx, name);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    if (ctx->hq_sound_offer) {
        if (launcher_row_checkbox("High-quality SPU", style, "##spuhq", ctx->hq_sound != 0))
            launcher_toggle_hq_sound(ctx);
        launcher_item_tooltip_delayed(
            "Enhance supported SPU voices after verification. CD/XA movie audio immediately uses the full original "
            "mix; other unsupported mixes fall back after verification. No extra delay is added.", false, 320.0f);
    }
    if (ctx->msu1_offer) {
        // The checkbox writes to this copy only; the setting itself is changed through
        // launcher_toggle_msu1 and read again on the next frame.
        bool on = ctx->settings.msu1_enabled != 0;
        if (ImGui::Checkbox("Enable MSU-1 music", &on)) launcher_toggle_msu1(ctx);
        if (ctx->msu1_note && ctx->msu1_note[0]) {
            ImGui::SameLine(0.0f, 6.0f);
            ImGui::TextColored(colour_or(style, &LauncherStyle::accent_colour, ImGuiCol_Text), "(?)");
            if (ImGui::IsItemHovered()) {
                ImGui::BeginTooltip();
                ImGui::PushTextWrapPos(360.0f);
                ImGui::TextUnformatted(ctx->msu1_note);
                ImGui::PopTextWrapPos();
                ImGui::EndTooltip();
            }
        }
        ImGui::SameLine(0.0f, 14.0f);
        // Leaves room for the 78 wide Browse button and one spacing: with 400 left and a spacing
        // of 8 the folder gets 314. The floor of 50 keeps the width positive in a narrow window.
        const float width = std::max(50.0f, ImGui::GetContentRegionAvail().x - 78.0f - launcher_item_spacing(style));
        char cut[kLauncherPathBytes + 8];
        ImGui::TextColored(colour_or(style, &LauncherStyle::muted_colour, ImGuiCol_TextDisabled), "%s",
                           launcher_text_ellipsis(ctx->msu1_folder[0] ? ctx->msu1_folder : "(not set)", width, cut,
                                                  sizeof cut));
        launcher_align_right(78.0f, launcher_item_spacing(style));
        if (launcher_button("Browse", 78.0f, 30.0f)) launcher_pick_msu1_folder(ctx);
    }
    if (ctx->languages && ctx->language_count >= 1) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        launcher_section_header("LOCALIZATION");
        launcher_row_cycle(ctx, style, "Language", nullptr, launcher_cycle_language, launcher_language_label);
    }
}

void launcher_page_hotkeys(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    launcher_section_header("HOTKEYS");
    const uint32_t rows = launcher_hotkey_rows(ctx);
    // The widest offered name is measured before drawing, because the buttons in a column line up
    // only if each row knows it.
    float widest = 0.0f;
    for (int i = 0; i < kLauncherHotkeyRows; i++) {
        if (rows & (1u << i)) widest = std::max(widest, ImGui::CalcTextSize(launcher_hotkey_name(i)).x);
    }
    const int columns = launcher_hotkey_columns(ImGui::GetContentRegionAvail().x);
    // ImGui wants EndTable only after BeginTable returned true, so a table that is not drawn ends
    // the page here.
    if (!ImGui::BeginTable("hk", columns)) return;
    const ImVec4 muted = colour_or(style, &LauncherStyle::muted_colour, ImGuiCol_TextDisabled);
    const LauncherCapture& cap = ctx->capture;
    for (int i = 0; i < kLauncherHotkeyRows; i++) {
        if (!(rows & (1u << i))) continue;
        ImGui::TableNextColumn();
        // Several buttons may read "(unbound)", and ImGui would otherwise give them the same id.
        ImGui::PushID(i);
        const char* name = launcher_hotkey_name(i);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(muted, "%s", name);
        // Pads each name to the common width: with widest 100 and a name of 60 the gap is 56, so
        // the button starts 116 from the name's left edge.
        ImGui::SameLine(0.0f, widest + 16.0f - ImGui::CalcTextSize(name).x);
        const bool listening = cap.capturing_hotkey && cap.hotkey_index == i;
        // A row waiting for a key shows the prompt instead of its binding, so it gets no warning
        // colour.
        const bool shared = !listening && hotkey_shared(ctx, rows, i);
        // Counts the colours pushed, so that the pop below matches in all three cases, including
        // none.
        int pushed = 0;
        if (listening) {
            ImGui::PushStyleColor(ImGuiCol_Button, colour_or(style, &LauncherStyle::accent_colour, ImGuiCol_Button));
            pushed++;
        } else if (shared) {
            ImGui::PushStyleColor(ImGuiCol_Text, colour_or(style, &LauncherStyle::warn_colour, ImGuiCol_Text));
            pushed++;
        }
        const char* label = listening               ? "[ press... ]"
                            : ctx->hotkey_labels[i][0] ? ctx->hotkey_labels[i]
                                                       : "(unbound)";
        if (ImGui::Button(label, ImVec2(130.0f, 0.0f))) launcher_capture_hotkey(ctx, i);
        ImGui::PopStyleColor(pushed);
        ImGui::PopID();
    }
    ImGui::EndTable();
}
