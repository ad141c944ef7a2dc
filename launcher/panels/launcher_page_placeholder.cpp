/*
 * Draws a section header with the given title and a greyed line below it.
 */
#include <imgui.h>

#include "launcher/panels/launcher_pages.h"
#include "launcher/panels/panel_helpers.h"

void launcher_page_placeholder(const char* title) {
    launcher_section_header(title);
    ImGui::TextDisabled("not built yet");
}
