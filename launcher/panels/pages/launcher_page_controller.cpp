/*
 * Draws the controller tab and the input options. launcher_page_controller settles which player is
 * shown, asks launcher_controller_layout for the widths, then draws the player card and, if the
 * layout has one, the pak row. The card holds the picture, the mode buttons, the input-source
 * combo and the pak combo, each reading the context and passing clicks on to launcher functions.
 * The chosen tab lives in g_launcher_player_tab, so it outlasts a frame. ImGui's id, child and
 * style stacks are shared by these functions, so pushes and begins must be closed in reverse
 * order.
 */
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/panels/common/page_colours.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pages/launcher_controller.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_rows.h"
#include "launcher/panels/state/binding_glue.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/launcher_state_common.h"
#include "launcher/panels/state/panel_helpers.h"

namespace {

constexpr ImGuiWindowFlags kGrowFlags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

// A button in the given fill, hover and text colours; pressed is the accent.
bool coloured_button(const char* label, ImVec2 size, const LauncherColour& fill, const LauncherColour& hover,
                     const LauncherColour& text, const LauncherStyle& s) {
    // The four colours apply to this one button; the count in the pop must follow the number of
    // pushes.
    ImGui::PushStyleColor(ImGuiCol_Button, launcher_vec(fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, launcher_vec(hover));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, launcher_vec(s.accent_colour));
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_vec(text));
    bool clicked = launcher_button(label, size.x, size.y);
    ImGui::PopStyleColor(4);
    return clicked;
}

const char* pak_kind_label(int kind) {
    for (const PakKind& row : g_pak_kinds) {
        if (row.kind == kind) return row.label;
    }
    // A kind that is not in the table reads as "None".
    return "None";
}

LauncherPakRowDraw pak_row_draw(int kind) {
    for (const PakKind& row : g_pak_kinds) {
        if (row.kind == kind) return row.row_draw;
    }
    // Null tells the caller that this kind has no row to draw.
    return nullptr;
}

void draw_pad_picture(const LauncherContext* ctx, int player) {
    const LauncherTexture* t = launcher_player_pad_picture(ctx, player);
    const float avail = ImGui::GetContentRegionAvail().x;
    // Used as it stands when there is no picture, so the card keeps its shape. Otherwise the
    // picture is fitted into it: 240 x 78 gives scale 0.5 and 120 x 39.
    ImVec2 size(120.0f, 78.0f);
    if (t->texture && t->width > 0 && t->height > 0) {
        const float scale = std::min(120.0f / t->width, 78.0f / t->height);
        size = ImVec2(t->width * scale, t->height * scale);
    }
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - size.x) / 2.0f));
    if (t->texture && t->width > 0 && t->height > 0) {
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t->texture)), size);
    } else {
        ImGui::Dummy(size);
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
}

void draw_connection(const LauncherContext* ctx, const LauncherStyle& s, int player, float half) {
    // This follows the assignment: a source other than 0 counts, whether or not its pad is plugged
    // in.
    const bool connected = ctx->settings.input_source[player] != 0;
    const char* text = connected ? "connected" : "not assigned";
    const ImVec4 colour = launcher_vec(connected ? s.ok_colour : s.muted_colour);
    const float text_w = ImGui::CalcTextSize(text).x;
    // A dot 10 wide, a gap of 8 and the text are centred as one group, which is why the text
    // starts 18 after the dot's left edge.
    const float total = 10.0f + 8.0f + text_w;
    ImVec2 origin = ImGui::GetCursorScreenPos();
    const float left = origin.x + std::max(0.0f, (half - total) / 2.0f);
    // Half of the 32 high row reserved below, which is also the height of the Configure button
    // beside it.
    const float mid = origin.y + 16.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 c = ImGui::GetColorU32(colour);
    if (connected) {
        draw->AddCircleFilled(ImVec2(left + 5.0f, mid), 5.0f, c);
    } else {
        draw->AddCircle(ImVec2(left + 5.0f, mid), 5.0f, c, 0, 1.5f);
    }
    draw->AddText(ImVec2(left + 18.0f, mid - ImGui::GetTextLineHeight() / 2.0f), c, text);
    ImGui::Dummy(ImVec2(half, 32.0f));
}

}  // namespace

void launcher_page_controller(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx || ctx->pak_offer) return;
    const LauncherStyle& s = launcher_page_style(style);
    // At least one seat, so the tab index below is valid even if the count comes back as 0.
    const int seats = std::clamp(launcher_player_seats(ctx), 1, 8);
    // The tab is kept between frames while the seat count can shrink, so a tab that no longer
    // exists goes back to the first player.
    if (g_launcher_player_tab < 0 || g_launcher_player_tab >= seats) g_launcher_player_tab = 0;
    if (seats > 1) {
        launcher_page_player_tabs(ctx, &s, seats);
        ImGui::Dummy(ImVec2(0.0f, s.item_spacing));
    }
    const int c = g_launcher_player_tab;
    const LauncherControllerLayout layout =
        launcher_controller_layout(ctx, c, ImGui::GetContentRegionAvail().x, s.column_gap);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    launcher_begin_growing_child("pc", layout.card_width, false);
    launcher_page_player_card(ctx, &s, c, ImGui::GetContentRegionAvail().x);
    launcher_end_growing_child();
    ImGui::PopStyleColor();
    if (!layout.pak_row) return;
    if (layout.pak_beside) {
        ImGui::SameLine(0.0f, s.column_gap);
    } else {
        ImGui::Dummy(ImVec2(0.0f, s.column_gap));
    }
    // The pak row gets the card's width, which makes two equal columns side by side, or the full
    // width when it sits below.
    launcher_page_pak_row(ctx, &s, c, layout.card_width);
}

void launcher_page_player_tabs(LauncherContext* ctx, const LauncherStyle* style, int seats) {
    if (!ctx || seats < 1) return;
    const LauncherStyle& s = launcher_page_style(style);
    const float avail = ImGui::GetContentRegionAvail().x;
    // Tabs share the width less the 4 wide gaps, up to 120 each. In 600, four seats would get 147
    // and are held to 120, while eight get 71.5.
    const float width = std::min(120.0f, (avail - (seats - 1) * 4.0f) / seats);
    for (int i = 0; i < seats; i++) {
        if (i > 0) ImGui::SameLine(0.0f, 4.0f);
        char caption[48];
        // ImGui shows only the text before "###" and takes the id from the rest, so the id does
        // not depend on the visible caption.
        snprintf(caption, sizeof caption, "%s %d###ptab%d", "PLAYER", i + 1, i);
        const bool shown = i == g_launcher_player_tab;
        // Three states: the shown tab, a seat with an input source, and an unassigned seat. The
        // seat index reads input_source directly, so seats must not exceed that array.
        const LauncherColour& text = shown ? s.selected_text_colour
                                     : ctx->settings.input_source[i] != 0 ? s.text_colour
                                                                          : s.muted_colour;
        if (coloured_button(caption, ImVec2(width, 30.0f), shown ? s.accent_colour : s.free_colour,
                            shown ? s.accent_colour : s.free_hover_colour, text, s)) {
            g_launcher_player_tab = i;
        }
    }
}

void launcher_page_player_card(LauncherContext* ctx, const LauncherStyle* style, int player, float width) {
    if (!ctx || player < 0 || player >= kLauncherPlayers) return;
    const LauncherStyle& s = launcher_page_style(style);
    char title[64];
    // Only the first card stands for the local netplay player. Seats count from 0, so seat 2 reads
    // "PLAYER 3 / NETPLAY".
    if (player == 0 && ctx->netplay_offer) {
        snprintf(title, sizeof title, "%s %d / %s", "PLAYER", launcher_netplay_seat(ctx) + 1, "NETPLAY");
    } else {
        snprintf(title, sizeof title, "%s %d", "PLAYER", player + 1);
    }
    char child_id[24];
    snprintf(child_id, sizeof child_id, "player%d", player);
    launcher_begin_growing_child(child_id, width, true);
    // Pushed inside the child, so it has to be popped before the child ends.
    ImGui::PushID(player);
    launcher_section_header(title);
    draw_pad_picture(ctx, player);
    // Measured inside the child, so the controls below fit the card's inner width rather than the
    // width passed in.
    const float full = ImGui::GetContentRegionAvail().x;
    if (ctx->pad_mode_offer && ctx->pad_mode_select) {
        launcher_pad_mode_buttons(ctx, &s, player, full);
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
    }
    ImGui::SetNextItemWidth(full);
    // The rows are built only while the combo is open, and EndCombo belongs to that case alone.
    if (ImGui::BeginCombo("##src", launcher_input_device_label(ctx, player))) {
        launcher_page_controller_source(ctx, player);
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    // Configure and the connection text split the row: 408 with a spacing of 8 gives 200 each.
    const float half = (full - s.item_spacing) / 2.0f;
    if (launcher_button("Configure", half, 32.0f)) launcher_show_player(ctx, player);
    ImGui::SameLine(0.0f, s.item_spacing);
    draw_connection(ctx, s, player, half);
    // Seats beyond the active players get no pak choice; the layout withholds the pak row by the
    // same test.
    if (player < launcher_active_players(ctx)) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        launcher_pak_kind_combo(ctx, player, full);
    }
    ImGui::PopID();
    launcher_end_growing_child();
}

void launcher_pad_mode_buttons(LauncherContext* ctx, const LauncherStyle* style, int player, float width) {
    if (!ctx || player < 0 || player >= kLauncherPlayers) return;
    const LauncherStyle& s = launcher_page_style(style);
    const PlatformDescriptor* d = ctx->descriptor;
    // Used when the platform descriptor lists no variants. The ids are the values stored as
    // pad_mode, and 2 is the one that selects the digital picture.
    static const PadVariant kDefaultKinds[] = {{1, "Analog", 0}, {2, "D-Pad", 0}};
    const bool has_variants = d && d->variants && d->variant_count > 0;
    const PadVariant* kinds = has_variants ? d->variants : kDefaultKinds;
    const int count = has_variants ? std::min<int>(d->variant_count, 8) : 2;
    // The buttons fill the width exactly: two in 204 are 100 each with a gap of 4.
    const float w = (width - (count - 1) * 4.0f) / count;
    for (int k = 0; k < count; k++) {
        if (k > 0) ImGui::SameLine(0.0f, 4.0f);
        ImGui::PushID(k);
        const int id = kinds[k].variant_id;
        const char* label = launcher_text_or_empty(kinds[k].label);
        // With the default kinds a keyboard cannot choose Analog, which agrees with
        // launcher_player_pad_picture showing the digital pad for it. A platform's own variants
        // stay selectable.
        if (ctx->settings.input_source[player] == 1 && !has_variants && id == 1) {
            ImGui::BeginDisabled();
            // Fill and hover are the same colour and the result is ignored, so the button is there
            // only to be seen.
            coloured_button(label, ImVec2(w, 28.0f), s.free_colour, s.free_colour, s.muted_colour, s);
            ImGui::EndDisabled();
        } else {
            const bool on = ctx->pad_mode[player] == id;
            if (coloured_button(label, ImVec2(w, 28.0f), on ? s.accent_colour : s.free_colour,
                                on ? s.accent_colour : s.free_hover_colour,
                                on ? s.selected_text_colour : s.text_colour, s)) {
                launcher_set_pad_mode(ctx, player, id);
            }
        }
        ImGui::PopID();
    }
}

void launcher_page_controller_source(LauncherContext* ctx, int player) {
    if (!ctx || player < 0 || player >= kLauncherPlayers) return;
    const int source = ctx->settings.input_source[player];
    const bool psx = launcher_is_system(ctx, "psx");
    if (ImGui::Selectable("None", source == 0)) {
        // Choosing no source also passes no pad id, name or key.
        launcher_set_input_source(ctx, player, 0, 0, nullptr, nullptr);
        if (psx) launcher_controls_refresh_all(ctx);
    }
    // When a mouse is on offer, player 1 gets two keyboard rows that share source 1 and are told
    // apart by mouse_enabled. Other players have the single row below.
    if (player == 0 && ctx->mouse_offer) {
        if (ImGui::Selectable("Keyboard + Mouse", source == 1 && ctx->mouse_enabled)) launcher_use_keyboard_mouse(ctx, 1);
        if (ImGui::Selectable("Keyboard", source == 1 && !ctx->mouse_enabled)) launcher_use_keyboard_mouse(ctx, 0);
    } else if (ImGui::Selectable("Keyboard", source == 1)) {
        launcher_set_input_source(ctx, player, 1, 0, nullptr, nullptr);
        if (psx) launcher_controls_refresh_all(ctx);
    }
    if (launcher_is_system(ctx, "nes")) {
        // This loop reads the driver's list directly, so its count needs the same limits that
        // launcher_source_entries applies.
        const int count = std::clamp(g_launcher_pad_count, 0, kLauncherPadListMax);
        for (int i = 0; i < count; i++) {
            const LauncherPadInfo& pad = g_launcher_pad_list[i];
            // A stored pad_number is one above the pad's id, so number 4 matches id 3. The value 0
            // means no number is stored, and the device key decides instead.
            const bool marked = source == 2 && (ctx->settings.pad_number[player] != 0
                                                    ? ctx->settings.pad_number[player] == pad.pad_id + 1
                                                    : strcmp(ctx->pad_device_id[player], pad.device_key) == 0);
            ImGui::PushID(i);
            if (ImGui::Selectable(pad.pad_name, marked)) {
                launcher_set_input_source(ctx, player, 2, pad.pad_id, pad.pad_name, pad.device_key);
            }
            ImGui::PopID();
        }
        // A disabled row keeps the open combo from being empty.
        if (count == 0) ImGui::Selectable("(no gamepad connected)", false, ImGuiSelectableFlags_Disabled);
        // NES rows are complete at this point; the general list below would offer the pads a
        // second time.
        return;
    }
    LauncherSourceEntry entries[kLauncherSourceEntriesMax];
    const int n = launcher_source_entries(ctx, player, entries, kLauncherSourceEntriesMax);
    for (int i = 0; i < n; i++) {
        const LauncherSourceEntry& e = entries[i];
        // Large enough for the longest case: 63 characters of label, a space and the 14 of
        // "(disconnected)" come to 78.
        char row[96];
        if (e.connected) {
            snprintf(row, sizeof row, "%s", e.label);
        } else {
            snprintf(row, sizeof row, "%s %s", e.label, "(disconnected)");
        }
        // Pads may have equal labels, since nameless ones are all called "Controller", so the
        // index keeps the ids apart.
        ImGui::PushID(i);
        // A pad held by another seat is listed but cannot be picked.
        if (ImGui::Selectable(row, e.marked, e.disabled ? ImGuiSelectableFlags_Disabled : 0)) {
            // The source is set first, because the calls that follow fetch data for the pad the
            // player now has.
            launcher_set_input_source(ctx, player, 2, e.pad_id, e.label, e.device_key);
            // The chosen pad's stored name, deadzone and mapping come back.
            if (psx) launcher_psx_device_refresh(ctx, player);
            // This call is given player + 1, unlike the 0-based calls around it.
            if (launcher_is_system(ctx, "snes")) launcher_snes_profile_load(ctx, player + 1);
            // Comes last so that the refresh sees what was just loaded.
            if (psx || launcher_is_system(ctx, "snes") || launcher_is_system(ctx, "n64")) {
                launcher_controls_refresh_all(ctx);
            }
        }
        ImGui::PopID();
    }
    if (n == 0) ImGui::Selectable("(no gamepad connected)", false, ImGuiSelectableFlags_Disabled);
}

void launcher_page_pak_row(LauncherContext* ctx, const LauncherStyle* style, int player, float width) {
    if (!ctx || player < 0 || player >= kLauncherPlayers) return;
    const int kind = launcher_pak_kind(ctx, player);
    LauncherPakRowDraw draw = pak_row_draw(kind);
    // Leaves before a child or id is opened, so nothing has to be closed on this path.
    if (!draw) return;
    char outer[16], inner[16];
    snprintf(outer, sizeof outer, "pk%d", player);
    snprintf(inner, sizeof inner, "pak%d", player);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    launcher_begin_growing_child(outer, width, false);
    // Popped before the inner child begins, so the clear background is meant for the outer one
    // alone.
    ImGui::PopStyleColor();
    launcher_begin_growing_child(inner, 0.0f, true);
    ImGui::PushID(player);
    launcher_pak_row_header(player, pak_kind_label(kind));
    draw(ctx, style, player);
    // The id goes first, then the inner child and then the outer one, the reverse of how they were
    // opened.
    ImGui::PopID();
    launcher_end_growing_child();
    launcher_end_growing_child();
}

void launcher_pak_row_header(int player, const char* kind_label) {
    char text[96];
    snprintf(text, sizeof text, "%s %d - %s", "PLAYER", player + 1, launcher_text_or_empty(kind_label));
    // Only ASCII letters are raised; the bytes of longer UTF-8 characters lie outside a to z and
    // pass unchanged.
    for (char* p = text; *p; p++) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    }
    const ImU32 colour = g_launcher_style ? ImGui::GetColorU32(launcher_vec(g_launcher_style->header_colour))
                                          : ImGui::GetColorU32(ImGuiCol_Text);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    // A bar 3 wide, from 12% to 90% of the line's height, with the text starting 10 to its right.
    draw->AddRectFilled(ImVec2(origin.x, origin.y + 0.12f * line), ImVec2(origin.x + 3.0f, origin.y + 0.9f * line),
                        colour, 1.5f);
    float x = origin.x + 3.0f + 10.0f;
    for (const char* p = text; *p;) {
        // Steps over UTF-8 continuation bytes so that a character is drawn whole. The terminating
        // zero is not such a byte, so the scan stops there even if the text was cut in
        // mid-character.
        const char* next = p + 1;
        while ((static_cast<unsigned char>(*next) & 0xC0) == 0x80) next++;
        draw->AddText(ImVec2(x, origin.y), colour, p, next);
        // The extra 2.2 spaces the letters out, which is why they are drawn one at a time.
        x += ImGui::CalcTextSize(p, next).x + 2.2f;
        p = next;
    }
    // x has advanced past the last letter, so this reserves the true width of the spaced text.
    ImGui::Dummy(ImVec2(x - origin.x, line));
    ImGui::Spacing();
}

void launcher_pak_kind_combo(LauncherContext* ctx, int player, float width) {
    if (!ctx) return;
    const int kind = launcher_pak_kind(ctx, player);
    ImGui::PushID("pak");
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##pakkind", kind > 1 ? "None" : pak_kind_label(kind))) {
        // The pak is changed by a toggle, so picking the row already in force must not call it.
        // With kind 0, "None" does nothing and "Transfer Pak" switches.
        if (ImGui::Selectable("None", kind == 0) && kind != 0) launcher_toggle_pak(ctx, player);
        if (ImGui::Selectable("Transfer Pak", kind != 0) && kind != 1) launcher_toggle_pak(ctx, player);
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void launcher_page_input(LauncherContext* ctx, const LauncherStyle* style) {
    if (!ctx) return;
    const LauncherStyle& s = launcher_page_style(style);
    launcher_section_header("INPUT");
    bool first = true;
    // Puts space before each offered option except the first. It runs inside the offer tests, so
    // an option that is not offered leaves no hole.
    auto gap = [&] {
        if (!first) ImGui::Dummy(ImVec2(0.0f, s.item_spacing));
        first = false;
    };
    if (launcher_psx_multitap_offered(ctx)) {
        gap();
        // The checkbox flips this local copy; the toggle is called only if the copy then differs
        // from the live state, and the next frame reads that state again.
        bool on = launcher_psx_multitap_on(ctx);
        if (ImGui::Checkbox("Multitap", &on) && on != launcher_psx_multitap_on(ctx)) launcher_toggle_psx_multitap(ctx);
        launcher_item_tooltip_delayed("Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller "
                "ports. Netplay lobbies with 3 or more players always use multitap.", false, 320.0f);
    }
    if (launcher_psx_analog_offered(ctx)) {
        gap();
        bool on = launcher_psx_analog_on(ctx);
        if (ImGui::Checkbox("Multitap analog (hack)", &on) && on != launcher_psx_analog_on(ctx)) {
            launcher_toggle_psx_analog(ctx);
        }
        launcher_item_tooltip_delayed("Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles expect digital "
                "taps). Saved to game.toml / settings. Netplay hosts can enforce this for the lobby.", false, 320.0f);
    }
    // If this is the only option offered, first is still true and the box sits directly under the
    // header.
    if (launcher_stylus_offered(ctx)) {
        gap();
        bool on = launcher_stylus_on(ctx);
        if (ImGui::Checkbox("Virtual Stylus", &on) && on != launcher_stylus_on(ctx)) launcher_toggle_stylus(ctx);
    }
}
