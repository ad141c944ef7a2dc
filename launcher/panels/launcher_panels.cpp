// The panel table and the panels' own frames: which child window holds a
// page, when it grows, and how the save and pak panels lay out their cards.
#include "launcher/panels/launcher_panels.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_rows.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/panel_helpers.h"

// The array has one row more than kLauncherPanelCount. That last row has a null id, which is what
// stops the walk in launcher_panel_find, so it must stay last. A row without a visibility test
// holds null in that column.
const LauncherPanel g_launcher_panels[kLauncherPanelCount + 1] = {
    {"game", 0, 0, nullptr, launcher_panel_game_draw},
    {"controller", 0, 1, nullptr, launcher_panel_controller_draw},
    {"identity", 0, 1, launcher_panel_identity_visible, launcher_panel_identity_draw},
    {"save", 0, 2, launcher_panel_save_visible, launcher_panel_save_draw},
    {"tpak", 0, 1, launcher_panel_tpak_visible, launcher_panel_tpak_draw},
    {"video", 1, 0, nullptr, launcher_panel_video_draw},
    {"audio", 1, 1, nullptr, launcher_panel_audio_draw},
    {"input", 1, 1, launcher_panel_input_visible, launcher_panel_input_draw},
    {"system", 1, 1, launcher_panel_system_visible, launcher_panel_system_draw},
    {"solar", 1, 1, launcher_panel_solar_visible, launcher_panel_solar_draw},
    {"hotkeys", 1, 2, nullptr, launcher_panel_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, launcher_panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

namespace {

// Memory cards take this width unless a single column has less room. Pak rows use it to work out
// how many fit, then stretch.
constexpr float kCardWidth = 300.0f;
constexpr float kQuickModsCardHeight = 250.0f;
constexpr float kFillMinHeight = 180.0f;
constexpr ImGuiWindowFlags kFixedFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

// Looks the player's pak kind up in g_pak_kinds. A kind that is missing from the table, or whose
// row has no draw function, counts as not drawn.
bool pak_row_drawn(const LauncherContext* ctx, int player) {
    int kind = launcher_pak_kind(ctx, player);
    for (const PakKind& row : g_pak_kinds) {
        if (row.kind == kind) return row.row_draw != nullptr;
    }
    return false;
}

// Cells side by side: later cells of a row follow on the same line, a new
// row starts after a gap.
void place_cell(int index, int columns, float gap) {
    // Call this before drawing the cell, with columns at least 1 because of the division. With 2
    // columns, index 0 does nothing, 1 stays on the line, 2 starts a row after the gap and 3 stays
    // on the line.
    if (index % columns != 0) {
        ImGui::SameLine(0.0f, gap);
    } else if (index > 0) {
        ImGui::Dummy(ImVec2(0.0f, gap));
    }
}

// A bordered child that grows with its content and holds one page.
void growing_panel(const char* id, LauncherContext* ctx, const LauncherStyle* style,
                   void (*page)(LauncherContext*, const LauncherStyle*)) {
    launcher_begin_growing_child(id, 0.0f, true);
    page(ctx, style);
    launcher_end_growing_child();
}

void sized_panel(const char* id, bool grows, LauncherContext* ctx, const LauncherStyle* style,
                 void (*page)(LauncherContext*, const LauncherStyle*)) {
    if (grows) {
        growing_panel(id, ctx, style, page);
        return;
    }
    // A size of 0 by 0 takes the space left in the parent. Content beyond that is clipped and
    // cannot be scrolled to, so a page with optional rows has to take the growing branch.
    ImGui::BeginChild(id, ImVec2(0.0f, 0.0f), true, kFixedFlags);
    page(ctx, style);
    // Dear ImGui wants EndChild after BeginChild whatever BeginChild returned, so the result is
    // not tested.
    ImGui::EndChild();
}

void identity_body(LauncherContext* ctx, const LauncherStyle* style) {
    launcher_section_header("ONLINE");
    ImGui::TextUnformatted("Player name");
    // The field edits ctx->player_name in place, bounded by its size. The part after ## is an id
    // and is not shown as a label.
    ImGui::InputTextWithHint("##identity_name", "console default", ctx->player_name, sizeof(ctx->player_name));
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("The name other players see online (the console nickname). Leave empty for the default.");
    }
    if (ctx->identity_note && ctx->identity_note[0]) {
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, launcher_muted_colour(style));
        // The note goes through "%s" so that a percent sign in it is printed and not read as a
        // format.
        ImGui::TextWrapped("%s", ctx->identity_note);
        ImGui::PopStyleColor();
    }
}

void saves_body(LauncherContext* ctx, const LauncherStyle* style) {
    launcher_section_header("SAVES");
    launcher_page_password_sram(ctx, style);
}

// Draws one cell per card of launcher_save_card_layout, as an outer child for the place in the
// grid and a bordered inner child for the page.
void draw_memory_cards(LauncherContext* ctx, const LauncherStyle* style) {
    ImVec2 avail = ImGui::GetContentRegionAvail();
    float gap = launcher_item_spacing(style);
    LauncherCardLayout layout = launcher_save_card_layout(ctx, avail.x, gap);
    // The fill request holds for one draw: it is dropped here when the height is 180 or less, and
    // cleared after the loop. A caller that wants filled cards sets it again before each draw.
    g_launcher_cards_fill = g_launcher_cards_fill && avail.y > kFillMinHeight;
    for (int i = 0; i < layout.cards; i++) {
        place_cell(i, layout.columns, gap);
        // The layout counts the quick mods card last, so the memory card pages get indexes from 0
        // up to the slot count.
        bool mods_card = ctx->quick_mods_offer && i == layout.cards - 1;
        char outer[16], inner[16];
        // The index keeps the child ids apart; cards sharing an id would share one window.
        snprintf(outer, sizeof(outer), "mcc%d", i);
        snprintf(inner, sizeof(inner), "mcp%d", i);
        // The outer child is transparent so that just the inner card shows. The colour is popped
        // before the inner child begins, which therefore keeps its normal background.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        bool outer_grows = !mods_card && !g_launcher_cards_fill;
        if (outer_grows) {
            launcher_begin_growing_child(outer, layout.card_width, false);
        } else {
            // Dear ImGui reads a height of 0 or less as relative to the space left, so the height
            // is held at 1 or more.
            float height = mods_card ? kQuickModsCardHeight : ImGui::GetContentRegionAvail().y;
            ImGui::BeginChild(outer, ImVec2(layout.card_width, height > 1.0f ? height : 1.0f), false);
        }
        ImGui::PopStyleColor();
        if (mods_card) {
            ImGui::BeginChild(inner, ImVec2(0.0f, 0.0f), true);
            launcher_page_quick_mods(ctx);
            ImGui::EndChild();
        } else if (g_launcher_cards_fill) {
            ImGui::BeginChild(inner, ImVec2(0.0f, 0.0f), true, kFixedFlags);
            launcher_page_memory_cards(ctx, style, i);
            ImGui::EndChild();
        } else {
            launcher_begin_growing_child(inner, 0.0f, true);
            launcher_page_memory_cards(ctx, style, i);
            launcher_end_growing_child();
        }
        // The closing call must match the one that opened the outer child, hence the flag saved
        // before it.
        if (outer_grows) {
            launcher_end_growing_child();
        } else {
            ImGui::EndChild();
        }
    }
    g_launcher_cards_fill = false;
}

}  // namespace

// Compares ids exactly, including case, and returns a pointer into the static table, so the caller
// does not free it.
const LauncherPanel* launcher_panel_find(const char* panel_id) {
    if (!panel_id) return nullptr;
    for (const LauncherPanel* row = g_launcher_panels; row->panel_id; row++) {
        if (strcmp(row->panel_id, panel_id) == 0) return row;
    }
    return nullptr;
}

// One offered option is enough to make the panel grow. g_launcher_fixed_panels keeps it fixed when
// nothing here is offered, and it decides alone when the context is null.
bool launcher_video_panel_grows(const LauncherContext* ctx) {
    if (!ctx) return !g_launcher_fixed_panels;
    bool aspect_choice = (ctx->aspect_labels && ctx->aspect_count >= 1) || ctx->aspect_mask != 0;
    bool screen_layouts = ctx->screen_layouts && ctx->screen_layout_count >= 1;
    return launcher_display_extended(ctx) || aspect_choice || ctx->integer_scaling_offer || ctx->hd_textures_offer ||
           ctx->scaling_filter_offer || ctx->affine_smoothing_offer || ctx->frame_blend_offer ||
           ctx->run_ahead_offer || ctx->shader_offer || ctx->vsync_mode_offer || screen_layouts ||
           !g_launcher_fixed_panels;
}

bool launcher_audio_panel_grows(const LauncherContext* ctx) {
    if (!ctx) return !g_launcher_fixed_panels;
    // The language and device lists count when both the pointer and a count of at least 1 are
    // present.
    return ctx->hq_sound_offer || (ctx->languages && ctx->language_count >= 1) ||
           (ctx->audio_devices && ctx->audio_device_count >= 1) || !g_launcher_fixed_panels;
}

LauncherCardLayout launcher_save_card_layout(const LauncherContext* ctx, float avail_width, float spacing) {
    LauncherCardLayout layout = {0, kCardWidth, 1};
    // Without a descriptor, or with another save kind, the result has no cards but still a usable
    // width and column count.
    if (!ctx || !ctx->descriptor || ctx->descriptor->save_kind != 2) return layout;
    int slots = ctx->descriptor->save_slots;
    // A slot count other than 1 or 2 is treated as 2, so a descriptor with 0 slots still gets two
    // cards.
    if (slots != 1 && slots != 2) slots = 2;
    layout.cards = slots + (ctx->quick_mods_offer ? 1 : 0);
    // A row of n cards has n - 1 gaps, so one spacing is added to the width before dividing. With
    // 620 available and a spacing of 10, 630 / 310 gives 2 cards.
    int fit = static_cast<int>(std::floor((avail_width + spacing) / (kCardWidth + spacing)));
    if (fit < 1) fit = 1;
    // Cards shrink just when a single column is narrower than one card: 250 available gives a
    // width of 250. Otherwise they keep 300.
    if ((layout.cards < fit ? layout.cards : fit) == 1 && avail_width < kCardWidth) {
        layout.card_width = avail_width >= 1.0f ? avail_width : 1.0f;
    }
    // Counted again because the width may have shrunk. The result is held between 1 and the number
    // of cards, which place_cell needs for its division.
    int columns = static_cast<int>(std::floor((avail_width + spacing) / (layout.card_width + spacing)));
    if (columns < 1) columns = 1;
    layout.columns = columns < layout.cards ? columns : layout.cards;
    return layout;
}

LauncherPakLayout launcher_pak_layout(const LauncherContext* ctx, float avail_width, float gap) {
    LauncherPakLayout layout = {};
    int active = launcher_active_players(ctx);
    // The row limit matches the size of layout.players. Skipped players leave no hole: if players
    // 0 and 2 draw a row, the list holds 0, 2 and rows is 2.
    for (int p = 0; p < active && layout.rows < 4; p++) {
        if (pak_row_drawn(ctx, p)) layout.players[layout.rows++] = p;
    }
    // Set before the early return, so the width is at least 1 even with no rows. Columns stays 0
    // in that case, and the draw loop then does not run.
    layout.row_width = avail_width >= 1.0f ? avail_width : 1.0f;
    if (layout.rows == 0) return layout;
    int fit = static_cast<int>(std::floor((avail_width + gap) / (gap + kCardWidth)));
    if (fit < 1) fit = 1;
    layout.columns = fit < layout.rows ? fit : layout.rows;
    // Rows share the full width, unlike the memory cards: 700 available with a gap of 10 and two
    // rows gives (700 - 10) / 2 = 345. A result below 1 keeps the width set above.
    float width = (avail_width - static_cast<float>(layout.columns - 1) * gap) / static_cast<float>(layout.columns);
    if (width >= 1.0f) layout.row_width = width;
    return layout;
}

void launcher_panel_game_draw(LauncherContext* ctx, const LauncherStyle* style) {
    if (ctx) launcher_page_game_files(ctx, style, g_launcher_game_fixed);
}

void launcher_panel_controller_draw(LauncherContext* ctx, const LauncherStyle* style) {
    if (ctx) launcher_page_controller(ctx, style);
}

void launcher_panel_controller_config_draw(LauncherContext* ctx, const LauncherStyle* style) {
    if (ctx) launcher_page_controller_config(ctx, style);
}

void launcher_panel_video_draw(LauncherContext* ctx, const LauncherStyle* style) {
    if (ctx) sized_panel("disp", launcher_video_panel_grows(ctx), ctx, style, launcher_page_display);
}

void launcher_panel_audio_draw(LauncherContext* ctx, const LauncherStyle* style) {
    if (ctx) sized_panel("audio", launcher_audio_panel_grows(ctx), ctx, style, launcher_page_audio);
}

void launcher_panel_input_draw(LauncherContext* ctx, const LauncherStyle* style) {
    if (ctx) growing_panel("input", ctx, style, launcher_page_input);
}

void launcher_panel_system_draw(LauncherContext* ctx, const LauncherStyle* style) {
    if (ctx) growing_panel("system", ctx, style, launcher_page_system);
}

void launcher_panel_solar_draw(LauncherContext* ctx, const LauncherStyle* style) {
    if (ctx) growing_panel("solar", ctx, style, launcher_page_solar_sensor);
}

void launcher_panel_hotkeys_draw(LauncherContext* ctx, const LauncherStyle* style) {
    if (ctx) growing_panel("hotkeys", ctx, style, launcher_page_hotkeys);
}

void launcher_panel_identity_draw(LauncherContext* ctx, const LauncherStyle* style) {
    if (ctx) growing_panel("identity", ctx, style, identity_body);
}

void launcher_panel_save_draw(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    // Save kind 2 lays out its own cards; other kinds, and a missing descriptor, get the single
    // growing saves panel.
    if (ctx->descriptor && ctx->descriptor->save_kind == 2) {
        draw_memory_cards(ctx, style);
        return;
    }
    growing_panel("save", ctx, style, saves_body);
}

void launcher_panel_tpak_draw(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    // The same gap goes to the layout and to place_cell; with different values the rows would not
    // add up to the available width.
    float gap = launcher_column_gap(style);
    LauncherPakLayout layout = launcher_pak_layout(ctx, ImGui::GetContentRegionAvail().x, gap);
    for (int r = 0; r < layout.rows; r++) {
        place_cell(r, layout.columns, gap);
        launcher_page_pak_row(ctx, style, layout.players[r], layout.row_width);
    }
}

bool launcher_panel_identity_visible(const LauncherContext* ctx) { return ctx && ctx->identity_offer; }

bool launcher_panel_save_visible(const LauncherContext* ctx) {
    if (!ctx || !ctx->descriptor) return false;
    if (ctx->descriptor->save_kind == 2) return true;
    // Save kind 1 has something to show here just when importing a battery save is offered.
    return ctx->descriptor->save_kind == 1 && ctx->battery_import_offer;
}

bool launcher_panel_tpak_visible(const LauncherContext* ctx) {
    if (!ctx || !ctx->pak_offer) return false;
    int active = launcher_active_players(ctx);
    // Uses the same row test as launcher_pak_layout, so a visible panel has at least one row to
    // draw.
    for (int p = 0; p < active; p++) {
        if (pak_row_drawn(ctx, p)) return true;
    }
    return false;
}

bool launcher_panel_input_visible(const LauncherContext* ctx) {
    // The context is passed on without a null test here, unlike in the neighbouring tests.
    return launcher_psx_multitap_offered(ctx) || launcher_psx_analog_offered(ctx) || launcher_stylus_offered(ctx);
}

bool launcher_panel_system_visible(const LauncherContext* ctx) { return launcher_bios_page_visible(ctx); }

bool launcher_panel_solar_visible(const LauncherContext* ctx) { return ctx && ctx->solar_offer; }
