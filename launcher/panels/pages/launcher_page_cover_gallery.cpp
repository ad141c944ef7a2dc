// A disc system's picture: the covers of the disc's artwork folder, stepped
// through with arrows and enlarged in a modal; else the box art or the
// placeholder.
#include <imgui.h>

#include <algorithm>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pages/launcher_game_page.h"

namespace {

// Shows one cover in the given area, steps through several and opens the current one in a popup
// when clicked. launcher_page_cover_gallery refreshes the shared cache, picks a texture, then
// calls draw_cover and enlarged_view in that order. Those two are linked by the cache alone: index
// selects the cover and enlarged requests the popup, so a click opens it within the same frame.
void enlarged_view(const LauncherTexture* cover) {
    LauncherCoverCache& cache = g_launcher_cover_cache;
    if (cache.enlarged && !ImGui::IsPopupOpen("Cover gallery")) ImGui::OpenPopup("Cover gallery");
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowSize(ImVec2(display.x * 0.8f, display.y * 0.85f), ImGuiCond_Appearing);
    bool open = true;
    if (ImGui::BeginPopupModal("Cover gallery", &open, ImGuiWindowFlags_NoSavedSettings)) {
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        launcher_image_button(cover, avail.x, avail.y - 2.0f * ImGui::GetFrameHeightWithSpacing(), "##large_cover");
        if (ImGui::Button("Close")) {
            cache.enlarged = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    // The title bar's close button clears open but not the request; left set, it would reopen the
    // popup on the next frame.
    if (!open) cache.enlarged = false;
}

void draw_cover(const LauncherTexture* cover, size_t count, float height, float width) {
    LauncherCoverCache& cache = g_launcher_cover_cache;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float frame = ImGui::GetFrameHeight();
    // Two or more covers reserve an arrow strip on both sides: a frame height of 20 gives 24 each,
    // so a width of 300 leaves 252 for the picture.
    const float side = count >= 2 ? frame + 4.0f : 0.0f;
    ImGui::SetCursorScreenPos(ImVec2(origin.x + side, origin.y));
    if (launcher_image_button(cover, std::max(1.0f, width - 2.0f * side), height, "##enlarge_cover"))
        cache.enlarged = true;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Click to enlarge");
    if (count >= 2) {
        const float mid = origin.y + (height - frame) * 0.5f;
        ImGui::SetCursorScreenPos(ImVec2(origin.x, mid));
        // Adding count first keeps the unsigned arithmetic from wrapping: index 0 of 5 becomes (0
        // + 5 - 1) % 5 = 4, the last cover.
        if (ImGui::ArrowButton("##cover_previous", ImGuiDir_Left)) cache.index = (cache.index + count - 1) % count;
        ImGui::SetCursorScreenPos(ImVec2(origin.x + width - frame, mid));
        if (ImGui::ArrowButton("##cover_next", ImGuiDir_Right)) cache.index = (cache.index + 1) % count;
    }
    // The arrows moved the cursor, so it returns below the picture before the layout goes on.
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + height));
    ImGui::Dummy(ImVec2(width, 0.0f));
    if (count >= 2) ImGui::TextDisabled("%u / %u", (unsigned)(cache.index + 1), (unsigned)count);
}

}  // namespace

void launcher_page_cover_gallery(LauncherContext* ctx, float height, float width) {
    if (!ctx) return;
    launcher_cover_cache_update(ctx);
    LauncherCoverCache& cache = g_launcher_cover_cache;
    const LauncherTexture* cover = nullptr;
    size_t count = cache.textures.size();
    if (count > 0) {
        // The cache may now hold fewer textures than when the index was set.
        if (cache.index >= count) cache.index = 0;
        cover = &cache.textures[cache.index];
    } else if (g_launcher_box_art.texture) {
        cover = &g_launcher_box_art;
        count = 1;
    }
    if (!cover) {
        launcher_draw_box_art(nullptr, std::max(0.0f, height - ImGui::GetTextLineHeightWithSpacing()), width);
        ImGui::TextDisabled("%s", "No readable cover images in this folder.");
        return;
    }
    draw_cover(cover, count, height, width);
    enlarged_view(cover);
}
