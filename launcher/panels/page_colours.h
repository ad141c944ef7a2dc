// Small drawing pieces the pages share: a style colour as Dear ImGui takes
// it, and a tooltip that waits for the pointer to rest.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/panels/platform_descriptor.h"

inline ImVec4 launcher_vec(const LauncherColour& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// This Dear ImGui has no delayed tooltip: the hover timer stands in.
inline void launcher_delayed_tooltip(const char* text, float wrap) {
    if (!ImGui::IsItemHovered() || ImGui::GetCurrentContext()->HoveredIdTimer < 0.5f) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(wrap);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}
