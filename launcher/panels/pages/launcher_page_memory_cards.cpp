// One memory card of the save panel: its picture, the Enabled switch, the
// card's name and used blocks, the block row, and Browse / New.
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/common/page_colours.h"
#include "launcher/panels/media/dump_identify.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_save_pages.h"
#include "launcher/panels/pickers/launcher_media_pickers.h"
#include "launcher/panels/state/panel_helpers.h"
#include "runtime/common/text.h"

// Starts out zeroed, and draw_picture reserves an empty area until a texture with a real size is
// set.
LauncherTexture g_launcher_memcard_image = {};

namespace {

// The 56 in draw_blocks (14 gaps of 4) and the "/ 15" text depend on this count and must change
// with it.
constexpr int kBlocks = 15;
constexpr float kCardAspect = 0.902439f;  // width over height of the card picture

// Counts the low 15 bits and ignores higher ones: a mask of binary 1011 gives 3.
int used_blocks(int mask) {
    int n = 0;
    for (int i = 0; i < kBlocks; i++) n += (mask >> i) & 1;
    return n;
}

float picture_height(ImVec2 avail) {
    if (!g_launcher_cards_fill) return 108.0f;
    // The factor is the inverse of kCardAspect, so the width term keeps the card within half the
    // available width; 110 is held back for what goes below. An area of 300 by 400 gives
    // min(166.2, 290) = 166.2, and 300 by 180 gives 70, raised to 92.
    return std::clamp(std::min(0.5f * avail.x * 1.1081082f, avail.y - 110.0f), 92.0f, 200.0f);
}

void draw_picture(float height) {
    const LauncherTexture& t = g_launcher_memcard_image;
    // The size test also guards the division by the texture's height.
    if (t.texture && t.width > 0 && t.height > 0) {
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t.texture)),
                     ImVec2(height * t.width / t.height, height));
    } else {
        ImGui::Dummy(ImVec2(kCardAspect * height, height));
    }
}

void draw_blocks(int mask, const LauncherStyle& s) {
    const float avail = ImGui::GetContentRegionAvail().x;
    // Space for the 14 gaps comes off first: 206 wide gives (206 - 56) / 15 = 10 per cell. At 56
    // or less no cell is drawn.
    const float side = std::min(18.0f, (avail - 56.0f) / kBlocks);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // GetColorU32 applies the style alpha, so a disabled card's cells fade too.
    const ImU32 used = ImGui::GetColorU32(launcher_vec(s.accent_colour));
    const ImU32 free_cell = ImGui::GetColorU32(launcher_vec(s.free_colour));
    const ImU32 outline = ImGui::GetColorU32(launcher_vec(s.outline_colour));
    if (side > 0.0f) {
        for (int i = 0; i < kBlocks; i++) {
            const ImVec2 a(origin.x + i * (side + 4.0f), origin.y);
            const ImVec2 b(a.x + side, a.y + side);
            draw->AddRectFilled(a, b, (mask >> i) & 1 ? used : free_cell, 3.0f);
            draw->AddRect(a, b, outline, 3.0f, 0, 1.0f);
        }
    }
    // Draw list shapes take no layout space, so this reserves the row; the minimum of 1 keeps the
    // size positive in a very narrow panel.
    ImGui::Dummy(ImVec2(std::max(1.0f, kBlocks * side + 56.0f), std::max(1.0f, side)));
}

}  // namespace

void launcher_page_memory_cards(LauncherContext* ctx, const LauncherStyle* style, int slot) {
    // The slot indexes the context's card arrays below, so it is checked before they are read.
    if (!ctx || slot < 0 || slot >= kLauncherMemcardSlots) return;
    const LauncherStyle& s = launcher_page_style(style);
    const int mask = launcher_memcard_blocks(ctx, slot);
    // Read before the checkbox, so a click changes the colours and fading from the next frame on.
    const bool enabled = ctx->memcard_enabled[slot] != 0;
    // The slot number in the ID keeps the equal labels of several cards apart.
    ImGui::PushID(slot);

    const ImVec2 start = ImGui::GetCursorPos();
    const float height = picture_height(ImGui::GetContentRegionAvail());
    draw_picture(height);
    ImGui::SameLine(0.0f, 14.0f);
    const ImVec2 side = ImGui::GetCursorPos();
    bool on = enabled;
    if (ImGui::Checkbox("Enabled", &on)) launcher_toggle_memcard(ctx, slot);

    char name[40];
    const char* file = launcher_file_name_part(ctx->memcard_path[slot]);
    // A slot with no file name shows its number counted from one, so slot 0 reads "Memory Card 1".
    if (file[0]) {
        text_copy(name, sizeof name, file);
    } else {
        std::snprintf(name, sizeof name, "%s %d", "Memory Card", slot + 1);
    }
    const float name_y = side.y + ImGui::GetFrameHeight() + 10.0f;
    // After SameLine the next item would return to the left edge, so both text lines are placed by
    // hand beside the picture.
    ImGui::SetCursorPos(ImVec2(side.x, name_y));
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_vec(enabled ? s.accent_colour : s.muted_colour));
    ImGui::TextUnformatted(name);
    ImGui::PopStyleColor();
    ImGui::SetCursorPos(ImVec2(side.x, name_y + ImGui::GetTextLineHeight() + 6.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_vec(s.muted_colour));
    ImGui::Text("%d / 15", used_blocks(mask));
    ImGui::PopStyleColor();

    // Multiplying by the current alpha keeps a fade already set outside. It affects drawing only,
    // so Browse and New still work on a disabled card.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (enabled ? 1.0f : 0.4f));
    ImGui::SetCursorPos(ImVec2(start.x, start.y + height + 14.0f));
    draw_blocks(mask, s);
    // In fill mode the gap pushes the buttons to the bottom, less their height of 32: with 200
    // left it is 168.
    const float gap = g_launcher_cards_fill ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32.0f) : 16.0f;
    ImGui::Dummy(ImVec2(0.0f, gap));
    const float w = std::max(1.0f, (ImGui::GetContentRegionAvail().x - s.item_spacing) / 2.0f);
    if (launcher_button("Browse", w, 32.0f)) launcher_pick_memcard(ctx, slot);
    ImGui::SameLine(0.0f, s.item_spacing);
    if (launcher_button("New", w, 32.0f)) launcher_pick_memcard_new(ctx, slot);
    ImGui::PopStyleVar();
    ImGui::PopID();
}
