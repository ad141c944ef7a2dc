/*
 * Supplies the style a page draws with: the caller's own, or a fallback derived from the current
 * Dear ImGui style. The fallback lives in one static object, so a returned reference changes at
 * the next call without a style. That path needs a live ImGui context.
 */
#include <imgui.h>

#include "launcher/panels/common/platform_descriptor.h"
#include "launcher/panels/state/panel_helpers.h"

namespace {

LauncherColour imgui_colour(ImGuiCol index) {
    const ImVec4& c = ImGui::GetStyle().Colors[index];
    return {c.x, c.y, c.z, c.w};
}

}  // namespace

const LauncherStyle& launcher_page_style(const LauncherStyle* style) {
    if (style) return *style;
    // Rebuilt each call: the Dear ImGui style may change between frames.
    static LauncherStyle fallback;
    // Clears the previous call's values first, so a field not assigned below holds its default.
    fallback = {};
    fallback.accent_colour = imgui_colour(ImGuiCol_CheckMark);
    fallback.header_colour = fallback.accent_colour;
    fallback.text_colour = imgui_colour(ImGuiCol_Text);
    fallback.muted_colour = imgui_colour(ImGuiCol_TextDisabled);
    fallback.ok_colour = {0.3f, 0.8f, 0.3f, 1.0f};
    fallback.warn_colour = {1.0f, 0.7f, 0.2f, 1.0f};
    fallback.free_colour = imgui_colour(ImGuiCol_FrameBg);
    fallback.free_hover_colour = imgui_colour(ImGuiCol_FrameBgHovered);
    fallback.outline_colour = imgui_colour(ImGuiCol_Border);
    // Copies from fields set above, so this must stay after text_colour.
    fallback.selected_text_colour = fallback.text_colour;
    fallback.item_spacing = ImGui::GetStyle().ItemSpacing.x;
    fallback.column_gap = 16.0f;
    fallback.label_gap = ImGui::GetStyle().ItemInnerSpacing.x;
    fallback.frame_rounding = ImGui::GetStyle().FrameRounding;
    return fallback;
}
