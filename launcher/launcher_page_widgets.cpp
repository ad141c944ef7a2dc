#include "launcher/launcher_page_widgets.h"

#include <cstdarg>
#include <cstdio>

#include "launcher/launcher_page_ui.h"

namespace launcher_ui {

void gap(float pixels) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pixels); }

void text(ImFont* font, const ImVec4& colour, const char* value) {
    if (font) ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(value);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (font) ImGui::PopFont();
}

void textf(ImFont* font, const ImVec4& colour, const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    text(font, colour, line);
}

namespace {

// Where a row's choices start, at scale 1.
constexpr float kChoicesX = 320;

}  // namespace

void row_label(const LauncherUi* ui, const char* label) {
    if (ui->fonts.regular19) ImGui::PushFont(ui->fonts.regular19);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(kRowLabel, "%s", label);
    if (ui->fonts.regular19) ImGui::PopFont();
    ImGui::SameLine(kChoicesX * ui->s);
}

bool choice(const LauncherUi* ui, bool beside, const char* label, bool current, float width, float height) {
    // Never narrower than its label (the visible part, before any "##").
    const float fit = ImGui::CalcTextSize(label, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
    width = width > fit ? width : fit;
    if (beside) {
        // Where the column has no room left, the choice starts a line of its
        // own under the row's first: a narrow screen cuts no button off.
        const float gap = 8 * ui->s;
        const float right = ImGui::GetItemRectMax().x + gap + width;
        if (right <= ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) ImGui::SameLine(0, gap);
        else ImGui::SetCursorPosX(kChoicesX * ui->s);
    }
    if (current) {
        ImGui::PushStyleColor(ImGuiCol_Button, kOrange);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kOrange);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, kOrange);
    }
    bool clicked = ImGui::Button(label, ImVec2(width, height));
    if (current) ImGui::PopStyleColor(3);
    return clicked && !current;
}

void draw_text(ImFont* font, float size, ImVec2 at, ImU32 colour, const char* value) {
    ImGui::GetWindowDrawList()->AddText(font ? font : ImGui::GetFont(), font ? size : ImGui::GetFontSize(), at,
                                        colour, value);
}

}  // namespace launcher_ui
