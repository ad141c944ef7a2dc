// The game files page: the game's picture, the verdict of the chosen file or
// disc, its details, the buttons that choose another, the BIOS notice, the
// MSU-1 patch offer and the password and battery-save section.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/common/page_colours.h"
#include "launcher/panels/common/platform_descriptor.h"
#include "launcher/panels/media/dump_identify.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pages/launcher_game_page.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pickers/launcher_browser.h"
#include "launcher/panels/pickers/launcher_pickers.h"
#include "launcher/panels/state/panel_helpers.h"
#include "runtime/common/text.h"

namespace {

// Without a descriptor this is false, so the page falls back to the cartridge layout.
bool disc_system(const LauncherContext* ctx) { return ctx->descriptor && ctx->descriptor->disc_media == 1; }

// Falls back to "ROM" when the context gives no noun, so button labels and dialog titles always
// have a word to show.
const char* noun(const LauncherContext* ctx) { return text_given(ctx->media_noun) ? ctx->media_noun : "ROM"; }

// One of the three is enough to bring up the section. height_estimate tests the same fields, so a
// new condition here needs its share there too.
bool saves_section(const LauncherContext* ctx) {
    return ctx->battery_import_offer || text_given(ctx->password_text_file) || text_given(ctx->password_save_file);
}

// The name is tested as well as the missing file because bios_block prints the name in its first
// line.
bool bios_notice(const LauncherContext* ctx) { return text_given(ctx->bios_name) && launcher_bios_missing(ctx); }

// The built-in browser is offered once the desktop's picker failed or when
// there is none at all (dialogs: the desktop has one).
bool builtin_browse(const LauncherContext* ctx, bool dialogs) {
    // The lock has to be tested on its own: page_body leaves dialogs false for a locked disc
    // without searching, which would otherwise look like a desktop with no picker.
    return !ctx->disc_locked && (g_launcher_native_dialog_failed || !dialogs);
}

// Borrowed pointers to a pattern list and its label; nothing here copies or frees them. The
// defaults mean no pattern list at all.
struct Patterns {
    const char* const* list = nullptr;
    int count = 0;
    const char* label = nullptr;
};

Patterns game_patterns(const LauncherContext* ctx) {
    // The host's list replaces the descriptor's as a whole, label included, and the two are never
    // merged. A null or empty host list falls through to the descriptor.
    if (ctx->host_file_patterns && ctx->host_file_pattern_count >= 1)
        return {ctx->host_file_patterns, ctx->host_file_pattern_count, ctx->host_file_dialog_label};
    const PlatformDescriptor* d = ctx->descriptor;
    if (d && d->file_patterns && d->file_pattern_count >= 1)
        return {d->file_patterns, d->file_pattern_count, d->file_dialog_label};
    return {};
}

// The false argument keeps text after "##" in the measurement, and width is where the lines wrap.
float wrapped_height(const char* text, float width) { return ImGui::CalcTextSize(text, nullptr, false, width).y; }

// Estimates the height of everything on the page except the picture, which is drawn first and so
// must be sized before the rest is laid out. A block added to page_body needs its share here, or
// the picture takes its room. A cartridge game with a battery import offer and a BIOS notice gives
// 198 + 96 + 110 = 404.
float height_estimate(const LauncherContext* ctx, float width, bool dialogs) {
    float e = disc_system(ctx) ? 372.0f : 198.0f;
    if (launcher_disc_count(ctx) >= 2) e += 62.0f;
    if (ctx->battery_import_offer) e += 96.0f;
    // The two password files share one allowance, so having both adds 96 once.
    if (text_given(ctx->password_text_file) || text_given(ctx->password_save_file)) e += 96.0f;
    if (bios_notice(ctx)) e += 110.0f;
    if (ctx->msu1_patch_offer) e += 198.0f;
    if (builtin_browse(ctx, dialogs)) e += 84.0f;
    if (ctx->game_notice[0]) e += wrapped_height(ctx->game_notice, width) + ImGui::GetStyle().ItemSpacing.y;
    // The extra 40 leaves room for the gap and the "Copy details" button that cartridge_verdict
    // draws along with the note.
    if (!disc_system(ctx) && ctx->game_verdict_note[0]) e += wrapped_height(ctx->game_verdict_note, width) + 40.0f;
    return e;
}

void gap(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

void wrapped(const char* text, const LauncherColour& colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_vec(colour));
    // The text goes through "%s" so that a percent sign in it is printed and not read as a format.
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

void cartridge_verdict(const LauncherContext* ctx, const LauncherStyle* style, const LauncherStyle& s, float width) {
    const bool good = launcher_game_verified(ctx);
    char verdict[64];
    launcher_file_verdict_text(ctx, verdict, sizeof verdict);
    // The mark is counted as one line height wide, and the 6 matches the SameLine spacing below.
    // With width 300, a line height of 14 and text 100 wide, total is 120 and the row moves right
    // by 90. A row wider than the page stays at the left edge.
    const float total = ImGui::GetTextLineHeight() + 6.0f + ImGui::CalcTextSize(verdict).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - total) * 0.5f));
    launcher_verdict_mark(good, style);
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::TextColored(launcher_vec(good ? s.ok_colour : s.warn_colour), "%s", verdict);
    // The copy button belongs to the note, so a verdict without one ends here.
    if (!ctx->game_verdict_note[0]) return;
    gap(4.0f);
    wrapped(ctx->game_verdict_note, s.muted_colour);
    if (ImGui::SmallButton("Copy details")) {
        char details[2048];
        launcher_file_verdict_details(ctx, details, sizeof details);
        ImGui::SetClipboardText(details);
    }
    // IsItemHovered asks about the last item submitted, so this must stay directly after the
    // button.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Copy this file's checksums and the required ROM");
}

void meta_table(const LauncherContext* ctx, const LauncherStyle& s) {
    // EndTable may be called only when BeginTable returned true, hence the early return.
    if (!ImGui::BeginTable("meta", 2)) return;
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76.0f);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    auto row = [&](const char* key, const char* value) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextColored(launcher_vec(s.muted_colour), "%s", key);
        ImGui::TableSetColumnIndex(1);
        ImGui::TextUnformatted(value);
    };
    if (!disc_system(ctx) && text_given(ctx->region_text)) row("Region", ctx->region_text);
    row("File", ctx->game_file_label);
    ImGui::EndTable();
}

// The chosen disc's number when the button names one, else 0.
int browse_disc_number(const LauncherContext* ctx) {
    // Zero tells browse_buttons to leave the number out, which is what a single-disc game gets.
    if (launcher_disc_count(ctx) < 2) return 0;
    const int number = launcher_disc_number(ctx, launcher_chosen_disc(ctx));
    return number >= 1 ? number : 0;
}

// Both pickers get the same patterns. With the noun "Disc", number 2 and sbi_attach set, the
// button reads "Browse For Disc 2 / SBI" and the dialog title "Select Disc 2".
void browse_buttons(LauncherContext* ctx, const LauncherStyle& s, float width, bool dialogs) {
    const Patterns patterns = game_patterns(ctx);
    const int number = browse_disc_number(ctx);
    const char* sbi = ctx->sbi_attach ? " / SBI" : "";
    char label[48];
    if (number) std::snprintf(label, sizeof label, "%s %s %d%s", "Browse For", noun(ctx), number, sbi);
    else std::snprintf(label, sizeof label, "%s %s%s", "Browse For", noun(ctx), sbi);
    if (launcher_button(label, width, 34.0f)) {
        char title[96];
        if (number) std::snprintf(title, sizeof title, "Select %s %d", noun(ctx), number);
        else std::snprintf(title, sizeof title, "Select %s%s", noun(ctx), sbi);
        launcher_pick_game_native(ctx, title, patterns.list, patterns.count, patterns.label, 0);
    }
    if (!builtin_browse(ctx, dialogs)) return;
    // With dialogs true, builtin_browse lets control come this far only after a failed picker, so
    // the flag alone chooses the right message.
    ImGui::TextColored(launcher_vec(s.muted_colour), "%s",
                       dialogs ? "The desktop file picker could not run."
                               : "No desktop file picker (zenity/kdialog) found.");
    char builtin[64];
    std::snprintf(builtin, sizeof builtin, "%s %s (built-in)", "Browse For", noun(ctx));
    if (launcher_button(builtin, width, 28.0f)) {
        char title[96];
        std::snprintf(title, sizeof title, "Select %s", noun(ctx));
        LauncherPickerRequest request;
        launcher_pick_game_file(&request, ctx, title, patterns.list, patterns.count, patterns.label, 0);
        // The callback is set before the request is moved into the browser, as the local request
        // must not be used after that.
        request.on_done = launcher_game_file_done(ctx, title);
        launcher_file_browser(ctx, std::move(request));
    }
}

void bios_block(const LauncherContext* ctx, const LauncherStyle& s) {
    gap(10.0f);
    char required[160];
    std::snprintf(required, sizeof required, "%s %s", ctx->bios_name, "required");
    wrapped(required, s.warn_colour);
    if (ctx->bios_state.status[0]) wrapped(ctx->bios_state.status, s.muted_colour);
    wrapped("Select it in Settings > System.", s.muted_colour);
}

// The colours are pushed before the child begins so that they apply to its background and border.
// The child ends before the pop, and the pop count must match the two pushes.
void msu1_block(LauncherContext* ctx, const LauncherStyle& s, float width) {
    gap(10.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, launcher_vec(s.free_colour));
    ImGui::PushStyleColor(ImGuiCol_Border, launcher_vec(s.warn_colour));
    launcher_begin_growing_child("msu1_patch_block", width, true);
    ImGui::TextColored(launcher_vec(s.warn_colour), "%s", "MSU-1 patch available");
    wrapped(text_given(ctx->msu1_note) ? ctx->msu1_note
                                  : "An MSU-1 patch exists for this game. Patch a copy beside your ROM (the original "
                                    "is never modified)?",
            s.muted_colour);
    gap(8.0f);
    if (launcher_button("Patch ROM", -1.0f, 32.0f)) launcher_msu1_patch_copy(ctx);
    gap(s.item_spacing);
    if (launcher_button("Skip (Play Unpatched)", -1.0f, 32.0f)) launcher_skip_msu1_patch(ctx);
    launcher_end_growing_child();
    ImGui::PopStyleColor(2);
}

void page_body(LauncherContext* ctx, const LauncherStyle* style, const LauncherStyle& s) {
    const float width = ImGui::GetContentRegionAvail().x;
    // Finding the desktop's picker searches PATH, so it is asked once a frame.
    const bool dialogs = !ctx->disc_locked && launcher_native_dialogs_available();
    // The picture gets what the panel has left, up to 368. With a panel height of 700, padding 8
    // and an estimate of 396, it is 700 - 16 - 396 = 288.
    const float picture = std::min(368.0f, g_launcher_panel_height - 2.0f * ImGui::GetStyle().WindowPadding.y -
                                               height_estimate(ctx, width, dialogs));
    // Below 96 the picture and its gap are dropped, which leaves the space to the controls.
    if (picture >= 96.0f) {
        if (disc_system(ctx)) launcher_page_cover_gallery(ctx, picture, width);
        else launcher_draw_box_art(&g_launcher_box_art, picture, width);
        gap(10.0f);
    }
    if (disc_system(ctx)) launcher_page_disc_selection(ctx, style, width);
    else cartridge_verdict(ctx, style, s, width);
    gap(10.0f);
    meta_table(ctx, s);
    gap(12.0f);
    // A locked disc gets this sentence in place of both browse buttons.
    if (ctx->disc_locked) {
        ImGui::TextDisabled("%s", "This disc was chosen before the game started. To change it, quit and start again.");
    } else {
        browse_buttons(ctx, s, width, dialogs);
    }
    if (bios_notice(ctx)) bios_block(ctx, s);
    if (ctx->game_notice[0]) wrapped(ctx->game_notice, s.warn_colour);
    if (ctx->msu1_patch_offer) msu1_block(ctx, s, width);
    if (saves_section(ctx)) {
        gap(8.0f);
        // The draw list works in screen coordinates and does not move the cursor, so the gaps
        // before and after make the room around the line.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x + width, at.y), ImGui::GetColorU32(launcher_vec(s.outline_colour)));
        gap(6.0f);
        launcher_page_password_sram(ctx, style);
    }
}

}  // namespace

// Draws nothing without a context. The fixed form fills the space left in the window, while the
// other grows with its content; both draw the same body.
void launcher_page_game_files(LauncherContext* ctx, const LauncherStyle* style, bool fixed) {
    if (!ctx) return;
    const LauncherStyle& s = launcher_page_style(style);
    if (fixed) {
        ImGui::BeginChild("game", ImVec2(0.0f, 0.0f), true);
        page_body(ctx, style, s);
        // EndChild is due whatever BeginChild returned, so the result is not tested.
        ImGui::EndChild();
    } else {
        launcher_begin_growing_child("game", 0.0f, true);
        page_body(ctx, style, s);
        launcher_end_growing_child();
    }
}
