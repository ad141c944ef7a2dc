// The disc verdict of a disc system's game page: a status line with its
// icon, the disc chooser and the checklist of what the disc check found.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/common/page_colours.h"
#include "launcher/panels/common/platform_descriptor.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pages/launcher_game_page.h"
#include "launcher/panels/state/panel_helpers.h"

namespace {

// Presents the result of a disc check as a centred status line, a combo for choosing between discs
// and a table of findings. launcher_page_disc_selection draws these from top to bottom, reading
// ctx->disc_check and ctx->game_chosen, and the combo reports a pick through launcher_choose_disc.
// disc_status turns the numeric state into the text, colour and icon index that status_line lays
// out. With no game chosen, the placeholder below replaces the ISO and SBI values, whatever the
// check result still holds.
const char* const kNoValue = "\xE2\x80\x94";  // an em dash

struct DiscStatus {
    const char* text;
    ImVec4 colour;
    int icon;  // verified, warnings, failed, none
};

// No chosen game takes precedence over the check's state. States other than 1, 2 and 3 count as
// not recognized; they share icon 3 with the empty case but use the warning colour.
DiscStatus disc_status(const LauncherContext* ctx, const LauncherStyle& s) {
    if (!ctx->game_chosen) return {"No disc selected", launcher_vec(s.muted_colour), 3};
    switch (ctx->disc_check.disc_state) {
    case 1: return {"Disc verified", launcher_vec(s.ok_colour), 0};
    case 2: return {"Disc verified (warnings)", launcher_vec(s.warn_colour), 1};
    case 3: return {"Disc verification failed", ImVec4(0.945f, 0.322f, 0.322f, 1.0f), 2};
    default: return {"Disc not recognized", launcher_vec(s.warn_colour), 3};
    }
}

// The fixed fields need not be terminated.
std::string field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

void status_line(const LauncherContext* ctx, const LauncherStyle* style, const LauncherStyle& s, float width) {
    const DiscStatus status = disc_status(ctx, s);
    const LauncherTexture& icon = g_launcher_disc_icons[status.icon];
    const float line = ImGui::GetTextLineHeight();
    // The height test also protects the division used for the icon's width below.
    const bool has_icon = icon.texture && icon.width > 0 && icon.height > 0;
    ImVec2 icon_size(line, line);
    if (has_icon) {
        // The icon is a little taller than the text and keeps its texture's proportions: a 20
        // pixel line and a 64 by 32 texture give 54 by 27.
        const float h = 1.35f * line;
        icon_size = ImVec2(h * (float)icon.width / (float)icon.height, h);
    }
    const float total = icon_size.x + 6.0f + ImGui::CalcTextSize(status.text).x;
    // Half of the spare width centres the group: 300 wide with a total of 200 shifts it by 50.
    // Content wider than the space gets no negative shift and starts at the left.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - total) * 0.5f));
    ImGui::BeginGroup();
    if (has_icon) {
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(icon.texture)), icon_size);
    } else if (ctx->game_chosen) {
        // Without a usable icon a chosen disc gets a drawn mark instead. State 1 alone passes
        // true, so a disc verified with warnings passes false here.
        launcher_verdict_mark(ctx->disc_check.disc_state == 1, style);
    } else {
        ImGui::Dummy(icon_size);
    }
    ImGui::SameLine(0.0f, 6.0f);
    // Drops the text by half the height difference so it sits at the icon's middle: 27 against 20
    // moves it 3.5 pixels.
    if (has_icon) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (icon_size.y - line) * 0.5f);
    ImGui::TextColored(status.colour, "%s", status.text);
    ImGui::EndGroup();
}

void disc_chooser(LauncherContext* ctx, const LauncherStyle& s, float width) {
    ImGui::TextColored(launcher_vec(s.muted_colour), "%s", "Disc Selection");
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    const int chosen = launcher_chosen_disc(ctx);
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##disc_selection", launcher_disc_label(ctx, chosen))) {
        const int count = launcher_disc_count(ctx);
        for (int i = 0; i < count; i++) {
            // The disc index keeps entries with equal labels distinct for ImGui.
            ImGui::PushID(i);
            if (ImGui::Selectable(launcher_disc_label(ctx, i), i == chosen)) launcher_choose_disc(ctx, i);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
}

void checklist(LauncherContext* ctx, const LauncherStyle* style, float width) {
    const DiscCheckResult& check = ctx->disc_check;
    const bool disc = ctx->game_chosen != 0;
    if (!ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_None, ImVec2(width, 0.0f))) return;
    // The key column fits its text plus 18 pixels, but is at least 96 wide: a 90 pixel caption
    // gives 108, a 60 pixel one gives 96.
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed,
                            std::max(96.0f, ImGui::CalcTextSize("ISO header").x + 18.0f));
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28.0f);
    // These copies must stay alive while the rows are drawn, because the rows receive pointers
    // into them.
    const std::string serial = field(check.serial, sizeof check.serial);
    const std::string region = field(check.region, sizeof check.region);
    launcher_checklist_row("Serial", serial.empty() ? kNoValue : serial.c_str(), style, disc, !serial.empty());
    launcher_checklist_row("Region", region.empty() ? kNoValue : region.c_str(), style, disc, !region.empty());
    launcher_checklist_row("ISO header", !disc ? kNoValue : check.iso_header_ok ? "OK" : "Mismatch", style, disc,
                           check.iso_header_ok != 0);
    const char* sbi = !disc                  ? kNoValue
                      : check.sbi_state == 2 ? "OK"
                      : check.sbi_state == 1 ? "Missing"
                                             : "N/A";
    // State 0 reads N/A and clears the row's first flag, just as having no disc does. State 1 is
    // Missing and state 2 is OK.
    launcher_checklist_row("SBI File", sbi, style, disc && check.sbi_state != 0, check.sbi_state == 2);
    const bool note = check.track_note[0] != 0;
    // A note is enough to show the row even when no tracks were counted; the value is then the
    // dash.
    if (ctx->netplay_offer && disc && (check.track_count > 0 || note)) {
        char count[16];
        std::snprintf(count, sizeof count, "%d", (int)check.track_count);
        launcher_checklist_row("Tracks", check.track_count > 0 ? count : kNoValue, style, true, check.tracks_ok != 0);
    }
    ImGui::EndTable();
}

}  // namespace

void launcher_page_disc_selection(LauncherContext* ctx, const LauncherStyle* style, float width) {
    if (!ctx) return;
    const LauncherStyle& s = launcher_page_style(style);
    status_line(ctx, style, s, width);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (!ctx->disc_locked && launcher_disc_count(ctx) > 1) disc_chooser(ctx, s, width);
    checklist(ctx, style, width);
    const DiscCheckResult& check = ctx->disc_check;
    if (ctx->netplay_offer && ctx->game_chosen && check.track_note[0] && !check.tracks_ok) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, launcher_vec(s.warn_colour));
        // The wrap position is measured from the window's left edge, hence the cursor offset added
        // to the width.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
        // The temporary string lives until the end of this statement, so its pointer stays valid
        // for the call.
        ImGui::TextUnformatted(field(check.track_note, sizeof check.track_note).c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
}
