// The password and battery-save rows: the related title's password with
// Edit / Save / Cancel, and the game's battery save with Import / Clear.
#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "host/dialog.h"
#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/common/page_colours.h"
#include "launcher/panels/media/dump_identify.h"
#include "launcher/panels/media/launcher_files.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_save_pages.h"
#include "launcher/panels/pickers/launcher_media_pickers.h"
#include "launcher/panels/state/panel_helpers.h"
#include "runtime/common/text.h"

namespace {

// Both rows keep 168 pixels at the right for two buttons: with the gap
// between them in the battery-save row, beside the gaps around the field
// while the password is edited.
constexpr float kButtonPair = 168.0f;
constexpr float kButtonWidth = 80.0f;
// Comes to 84 pixels. While the password is edited the two gaps are subtracted separately, so Save
// and Cancel fill all 168; two 80-pixel buttons leave 8 pixels of the pair for the gap between
// them.
constexpr float kEditButtonWidth = kButtonPair / 2.0f;

// Kept across frames until Save or Cancel.
bool g_password_editing = false;
// The text being edited, refilled from ctx->password_text on each press of Edit, so Cancel only
// has to drop the flag.
char g_password_edit[128];

void muted(const LauncherStyle& s, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_vec(s.muted_colour));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// "%.*s…": the longest prefix that fits width, else "…" alone.
void cut_right(const char* text, float width, char* out, size_t size) {
    // Three UTF-8 bytes; sizeof also counts the terminator, so copying sizeof kEllipsis bytes ends
    // the string too.
    static const char kEllipsis[] = "\xE2\x80\xA6";
    if (ImGui::CalcTextSize(text).x <= width) {
        text_copy(out, size, text);
        return;
    }
    // Holds back room for the ellipsis and terminator: a 256-byte buffer leaves 252 bytes for
    // text. size must be at least 4, or this unsigned subtraction wraps.
    size_t len = text_utf8_cut(text, size - sizeof kEllipsis);
    while (len > 0) {
        std::memcpy(out, text, len);
        std::memcpy(out + len, kEllipsis, sizeof kEllipsis);
        if (ImGui::CalcTextSize(out).x <= width) return;
        // Asks for a shorter prefix each round and measures it together with the ellipsis. The
        // loop test keeps len above zero here, so len - 1 can't wrap.
        len = text_utf8_cut(text, len - 1);
    }
    text_copy(out, size, kEllipsis);
}

// Has two forms. At rest it shows the stored password and Edit; while g_password_editing is set it
// shows the field with Save and Cancel and returns before the rest is drawn. The caption falls
// back from password_caption to password_caption_alt, then to a fixed word.
void password_row(LauncherContext* ctx, const LauncherStyle& s) {
    const char* caption = text_given(ctx->password_caption)
                              ? ctx->password_caption
                              : (text_given(ctx->password_caption_alt) ? ctx->password_caption_alt : "Password");
    ImGui::AlignTextToFramePadding();
    muted(s, caption);
    ImGui::SameLine(0.0f, s.label_gap);
    if (g_password_editing) {
        const float avail = ImGui::GetContentRegionAvail().x;
        // With 500 pixels free and a spacing of 8 the field gets 500 - 168 - 16 = 316. Below 264
        // pixels the floor of 80 takes over.
        ImGui::SetNextItemWidth(std::max(80.0f, avail - kButtonPair - 2.0f * s.item_spacing));
        ImGui::InputText("##pwedit", g_password_edit, sizeof g_password_edit);
        ImGui::SameLine(0.0f, s.item_spacing);
        if (ImGui::Button("Save", ImVec2(kEditButtonWidth, 0.0f))) {
            launcher_password_write(ctx, g_password_edit);
            g_password_editing = false;
        }
        ImGui::SameLine(0.0f, s.item_spacing);
        if (ImGui::Button("Cancel", ImVec2(kEditButtonWidth, 0.0f))) g_password_editing = false;
        return;
    }
    if (ctx->password_text[0]) {
        ImGui::TextUnformatted(ctx->password_text);
    } else {
        muted(s, "(Not set)");
    }
    launcher_align_right(kButtonWidth, 0.0f);
    if (ImGui::Button("Edit", ImVec2(kButtonWidth, 0.0f))) {
        text_copy(g_password_edit, sizeof g_password_edit, ctx->password_text);
        g_password_editing = true;
    }
}

void battery_save_row(LauncherContext* ctx, const LauncherStyle& s) {
    // Taken before the label is drawn, because the column below is measured from the start of the
    // row.
    const float row_start = ImGui::GetCursorScreenPos().x;
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    muted(s, "Save");
    ImGui::SameLine(0.0f, 0.0f);
    // The first SameLine only moves the cursor to the end of the label so that it can be measured;
    // this one then adds what is missing to 76 pixels. A label 30 wide gets a gap of 46, one wider
    // than 76 gets none.
    ImGui::SameLine(0.0f, std::max(0.0f, row_start + 76.0f - ImGui::GetCursorScreenPos().x));
    // Tested anew on each frame, so the name and the state of Clear follow the file on disk.
    const bool present = launcher_file_opens(ctx->battery_save_path);
    if (present) {
        char shown[256];
        const float width = avail - (s.item_spacing + kButtonPair) - s.column_gap;
        cut_right(launcher_file_name_part(ctx->battery_save_path), width, shown, sizeof shown);
        ImGui::TextUnformatted(shown);
    } else {
        muted(s, "no save yet");
    }
    launcher_align_right(kButtonPair, 0.0f);
    if (ImGui::Button("Import", ImVec2(kButtonWidth, 0.0f))) launcher_pick_sram_import(ctx);
    ImGui::SameLine(0.0f, s.item_spacing);
    ImGui::BeginDisabled(!present);
    // The row shows the save's name, not what became of it: say when it stayed.
    if (ImGui::Button("Clear", ImVec2(kButtonWidth, 0.0f)) && !launcher_clear_battery_save(ctx)) {
        dialog_show_warning("Clear battery save", "The save could not be cleared. The game's save file is unchanged.");
    }
    ImGui::EndDisabled();
}

}  // namespace

void launcher_page_password_sram(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    const LauncherStyle& s = launcher_page_style(style);
    if (text_given(ctx->password_text_file) || text_given(ctx->password_save_file)) {
        password_row(ctx, s);
        // Returning here keeps the 4-pixel gap for the case where both rows are drawn. The same
        // test is needed again below for a game without a password row.
        if (!ctx->battery_import_offer) return;
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
    }
    if (ctx->battery_import_offer) battery_save_row(ctx, s);
}
