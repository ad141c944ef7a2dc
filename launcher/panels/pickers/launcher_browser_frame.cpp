/*
 * Draws the in-launcher picker as a modal popup and turns the player's input into calls on the
 * browser state. Each frame first re-reads a stale listing, then draws the body, which reports a
 * single action and perhaps a row, and only then applies that action. The open flag in the shared
 * state decides whether the popup stands: the frame opens it when the flag is set and closes it
 * once the flag has dropped.
 */
#include "launcher/panels/common/platform_descriptor.h"
#include "launcher/panels/pickers/launcher_browser.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Dear ImGui takes a window's identity from the "###" part alone, so this bare id and a titled
// name ending in it mean the same popup, whatever the title.
const char kPopupId[] = "###launcher_file_browser";

const char* default_title(int kind) {
    if (kind == kLauncherPickSave) return "Save file";
    if (kind == kLauncherPickFolder) return "Select folder";
    return "Select file";
}

// The driver's colours when it has set its style, Dear ImGui's otherwise.
ImVec4 style_colour(LauncherColour LauncherStyle::*member, ImGuiCol fallback) {
    // The style pointer is looked up on each call, so a style set or changed later takes effect on
    // the next draw.
    if (!g_launcher_style) return ImGui::GetStyleColorVec4(fallback);
    const LauncherColour& c = g_launcher_style->*member;
    return ImVec4(c.r, c.g, c.b, c.a);
}

ImVec4 muted() { return style_colour(&LauncherStyle::muted_colour, ImGuiCol_TextDisabled); }
// With no style set, warnings use the ordinary text colour.
ImVec4 warn() { return style_colour(&LauncherStyle::warn_colour, ImGuiCol_Text); }

enum BrowserAction { kActNone, kActActivate, kActParent, kActConfirm, kActCancel };

// The body; the action is applied after drawing, since it may re-read the
// listing or hand over to a chained picker.
BrowserAction draw_body(int* row_out) {
    LauncherBrowserState& b = g_launcher_browser;
    // Holds one action per frame; a later assignment replaces an earlier one, so Cancel or Escape
    // at the end wins over the rest.
    BrowserAction action = kActNone;
    ImGui::BeginDisabled(b.directory[0] == '/' && b.directory[1] == 0);
    if (ImGui::Button("Up")) action = kActParent;
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::TextUnformatted(b.directory);
    if (!b.filter_label.empty()) ImGui::TextColored(muted(), "%s", b.filter_label.c_str());

    // A negative child height leaves that much room below the list: two rows for the note and the
    // buttons, and a third for the name field of a save.
    float footer = ImGui::GetFrameHeightWithSpacing() * (b.kind == kLauncherPickSave ? 3.0f : 2.0f);
    if (ImGui::BeginChild("##entries", ImVec2(0, -footer), true)) {
        if (b.entries.empty())
            ImGui::TextColored(muted(), "%s", b.kind == kLauncherPickFolder ? "No folders here." : "Nothing to choose here.");
        for (int row = 0; row < (int)b.entries.size(); row++) {
            const LauncherBrowserEntry& entry = b.entries[row];
            // Every row uses the label "##entry", so the row number is what keeps their ids apart.
            ImGui::PushID(row);
            // The name is drawn apart from the row's label: a "##" in it stays text.
            float x = ImGui::GetCursorPosX();
            if (ImGui::Selectable("##entry", b.entry_index == row + 1, ImGuiSelectableFlags_AllowDoubleClick)) {
                action = kActActivate;
                *row_out = row;
                // The second click of a double click on a file asks for a confirm. The row is
                // already in row_out, so the frame highlights it before confirming.
                if (!entry.folder && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) action = kActConfirm;
            }
            ImGui::SameLine(x);
            std::string label = entry.folder ? "[" + entry.name + "]" : entry.name;
            ImGui::TextUnformatted(label.c_str());
            ImGui::PopID();
        }
    }
    ImGui::EndChild();

    if (b.kind == kLauncherPickSave) {
        ImGui::SetNextItemWidth(-1);
        // With this flag the field returns true on Enter, not on each edit, so typing alone does
        // not confirm.
        if (ImGui::InputTextWithHint("##file_name", "File name", b.entry_text, sizeof b.entry_text,
                                     ImGuiInputTextFlags_EnterReturnsTrue))
            action = kActConfirm;
    }
    // The blank line stands in for the note, so the buttons keep their place when one appears.
    if (b.note[0]) ImGui::TextColored(warn(), "%s", b.note);
    else ImGui::NewLine();
    const char* confirm = b.kind == kLauncherPickSave     ? "Save"
                          : b.kind == kLauncherPickFolder ? "Choose this folder"
                                                          : "Open";
    if (ImGui::Button(confirm)) action = kActConfirm;
    ImGui::SameLine();
    // The false turns key repeat off, so holding Escape counts once.
    if (ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) action = kActCancel;
    return action;
}

}  // namespace

void launcher_file_browser_frame() {
    LauncherBrowserState& b = g_launcher_browser;
    if (!b.open) {
        // Finished outside a frame: close the popup that still stands.
        if (ImGui::IsPopupOpen(kPopupId) && ImGui::BeginPopupModal(kPopupId)) {
            // A popup can only be closed from between its begin and end calls, hence the begin
            // just to close it.
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return;
    }
    // Read before drawing, so the rows on screen belong to the folder named above them.
    if (b.refresh) launcher_browser_list();
    if (!ImGui::IsPopupOpen(kPopupId)) ImGui::OpenPopup(kPopupId);

    const ImGuiIO& io = ImGui::GetIO();
    ImVec2 size(std::min(640.0f, io.DisplaySize.x * 0.9f), std::min(440.0f, io.DisplaySize.y * 0.9f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    char name[128];
    // The title is cut at 95 characters so that the id behind it survives whole: 95 plus 24 plus
    // the terminator is 120 of the 128 bytes.
    std::snprintf(name, sizeof name, "%.95s%s", b.title[0] ? b.title : default_title(b.kind), kPopupId);
    bool keep = true;
    BrowserAction action = kActNone;
    int row = -1;
    bool shown = ImGui::BeginPopupModal(name, &keep, ImGuiWindowFlags_NoSavedSettings);
    if (shown) action = draw_body(&row);
    // Dear ImGui clears keep when the title bar's close button is pressed; that counts as a
    // cancel, so the completion still gets its answer.
    if (!keep) action = kActCancel;

    if (action == kActActivate || action == kActConfirm) {
        // A confirm from the button or the Enter key brings no row of its own, so row stays -1 and
        // the earlier highlight stands.
        if (row >= 0) launcher_browser_activate(row);
    }
    if (action == kActParent) launcher_browser_parent();
    if (action == kActConfirm) launcher_browser_confirm();
    if (action == kActCancel) launcher_browser_cancel();
    // A completion that armed the next picker keeps the popup up.
    if (shown) {
        // The flag is read again because the action above may have finished the request. EndPopup
        // is owed only when BeginPopupModal returned true.
        if (!b.open) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}
