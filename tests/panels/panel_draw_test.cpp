// Every panel of the table draws under a headless Dear ImGui context, for
// every system and without one, and the frames around the pages behave.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "launcher/panels/launcher_panels.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/panel_helpers.h"
#include "tests/panels/headless_imgui.h"
#include "tests/support/cwd_guard.h"
#include "tests/support/temp_dir.h"

namespace {

LauncherStyle test_style() {
    LauncherStyle s = {};
    s.header_colour = {0.9f, 0.7f, 0.2f, 1.0f};
    s.muted_colour = {0.5f, 0.5f, 0.5f, 1.0f};
    s.item_spacing = 8.0f;
    s.column_gap = 12.0f;
    return s;
}

// Offers everything, so that every panel has something to show.
std::unique_ptr<LauncherContext> rich_context(const PlatformDescriptor* d) {
    auto ctx = std::make_unique<LauncherContext>();
    ctx->descriptor = d;
    ctx->identity_offer = ctx->solar_offer = ctx->bios_offer = ctx->pak_offer = 1;
    ctx->quick_mods_offer = ctx->battery_import_offer = ctx->stylus_offer = 1;
    ctx->hq_sound_offer = ctx->shader_offer = 1;
    ctx->host_max_players = 8;
    ctx->player_cap = 8;
    ctx->identity_note = "Shown to other players.";
    for (int p = 0; p < kLauncherPakPlayers; p++) ctx->pak_override[p] = 1;
    return ctx;
}

void draw_every_row(LauncherContext* ctx, const LauncherStyle* style) {
    for (const LauncherPanel* row = g_launcher_panels; row->panel_id; row++) {
        ImGui::PushID(row->panel_id);
        row->draw(ctx, style);
        ImGui::PopID();
    }
}

TEST(PanelDraw, EveryRowForEverySystem) {
    // The rows read and write their key files in the working folder.
    TempDir dir;
    CwdGuard cwd(dir.path);
    HeadlessImGui gui;
    LauncherStyle style = test_style();
    g_launcher_style = &style;
    for (int i = -1; i < kPlatformDescriptorCount; i++) {
        SCOPED_TRACE(i < 0 ? "none" : g_platform_descriptors[i].id);
        auto ctx = rich_context(i < 0 ? nullptr : &g_platform_descriptors[i]);
        // Twice: growing children take their measured height the second time.
        for (int frame = 0; frame < 2; frame++) {
            g_launcher_cards_fill = true;
            gui.begin_frame();
            draw_every_row(ctx.get(), &style);
            gui.end_frame();
            if (ctx->descriptor && ctx->descriptor->save_kind == 2) {
                EXPECT_FALSE(g_launcher_cards_fill) << "the memory cards clear it";
            }
        }
    }
    g_launcher_cards_fill = false;
    // A narrow, short window and no style at all.
    g_launcher_style = nullptr;
    auto ctx = rich_context(platform_descriptor_find("psx"));
    g_launcher_fixed_panels = false;
    g_launcher_game_fixed = true;
    gui.begin_frame(120.0f, 90.0f);
    draw_every_row(ctx.get(), nullptr);
    gui.end_frame();
    g_launcher_fixed_panels = true;
    g_launcher_game_fixed = false;
    // No context: every draw returns at once.
    gui.begin_frame();
    draw_every_row(nullptr, nullptr);
    gui.end_frame();
}

TEST(PanelDraw, GrowingChildTakesItsContentHeight) {
    HeadlessImGui gui;
    float heights[3] = {};
    for (float& height : heights) {
        gui.begin_frame();
        launcher_begin_growing_child("grow", 200.0f, true);
        for (int line = 0; line < 6; line++) ImGui::Text("line %d", line);
        launcher_end_growing_child();
        height = ImGui::GetItemRectSize().y;
        gui.end_frame();
    }
    const ImGuiStyle& s = ImGui::GetStyle();
    float content = 6 * ImGui::GetTextLineHeight() + 5 * s.ItemSpacing.y + 2 * s.WindowPadding.y;
    EXPECT_NEAR(heights[1], content, 1.0f);
    EXPECT_EQ(heights[1], heights[2]) << "settles after one frame";
}

TEST(PanelDraw, SectionHeaderReservesOneLine) {
    HeadlessImGui gui;
    gui.begin_frame();
    float top = ImGui::GetCursorPosY();
    launcher_section_header("SAVES");
    ImVec2 rect = ImGui::GetItemRectSize();
    float below = ImGui::GetCursorPosY();
    gui.end_frame();
    EXPECT_FLOAT_EQ(rect.y, ImGui::GetTextLineHeight());
    // Five glyphs, 2.2 pixels apart, after a 10-pixel indent.
    EXPECT_GT(rect.x, 10.0f + 5 * 2.2f);
    EXPECT_GT(below - top, rect.y);
}

}  // namespace
