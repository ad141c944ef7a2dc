// A player's Transfer Pak row: the Game Boy cartridge in the pak with its
// title and save, the buttons that change or remove it, and its battery save.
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

LauncherTexture g_launcher_cart_image = {};
LauncherTexture g_launcher_pak_icons[kLauncherPakIcons] = {};

namespace {

// The handle is widened through uintptr_t first, so an integer of pointer size is what gets
// reinterpreted as Dear ImGui's opaque texture id.
ImTextureID texture_id(const LauncherTexture& t) {
    return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t.texture));
}

// The cartridge picture fitted into box, centred; an empty area without one.
void fitted_picture(const LauncherTexture& t, ImVec2 at, ImVec2 box) {
    // The size test guards the divisions below. An early return leaves the cursor where it was, so
    // the caller has to place the cursor itself for whatever comes next.
    if (!t.texture || t.width <= 0 || t.height <= 0) return;
    // The smaller ratio keeps the whole picture inside the box at its own aspect. A 176 x 112
    // picture in an 88 x 112 box gives min(0.5, 1) = 0.5, so it is drawn 88 x 56, starting 28
    // below the top.
    const float scale = std::min(box.x / t.width, box.y / t.height);
    const ImVec2 size(t.width * scale, t.height * scale);
    ImGui::SetCursorPos(ImVec2(at.x + (box.x - size.x) / 2.0f, at.y + (box.y - size.y) / 2.0f));
    ImGui::Image(texture_id(t), size);
}

}  // namespace

void launcher_tpak_pick_cartridge(LauncherContext* ctx, const LauncherStyle* style, int player) {
    // The player number indexes the context's per-player arrays below, so it is checked before the
    // first access.
    if (!ctx || player < 0 || player >= kLauncherPakPlayers) return;
    const LauncherStyle& s = launcher_page_style(style);
    const float a = std::min(ImGui::GetContentRegionAvail().x, 420.0f);
    // The 100 taken off covers the 88 wide picture and the 12 gap. A row of 420 leaves 320 for the
    // buttons; a row under 180 gets the floor of 80.
    const float bw = std::max(80.0f, a - 100.0f);
    const char* cart = ctx->pak_cart_path[player];
    const bool has_cart = cart[0] != 0;
    const LauncherPakState& pak = ctx->pak_info[player];
    // The pak record counts only while a cartridge path is set, so details left from an earlier
    // cartridge do not show for an empty pak.
    const bool info = has_cart && pak.valid;

    // Everything down to the battery save heading is placed relative to this corner, so a missing
    // picture or icon does not shift the rest.
    const ImVec2 top = ImGui::GetCursorPos();
    fitted_picture(g_launcher_cart_image, top, ImVec2(88.0f, 112.0f));
    const float x = top.x + 88.0f + 12.0f;
    // Kinds outside 1 to 4 become 0, which keeps the index inside the five icons.
    const int kind = info && pak.info.icon_kind >= 1 && pak.info.icon_kind <= 4 ? pak.info.icon_kind : 0;
    const LauncherTexture& icon = g_launcher_pak_icons[kind];
    if (icon.texture) {
        ImGui::SetCursorPos(ImVec2(x, top.y));
        ImGui::Image(texture_id(icon), ImVec2(28.0f, 28.0f));
    }

    const char* title = "Empty";
    if (has_cart) title = info && pak.info.title[0] ? pak.info.title : launcher_file_name_part(cart);
    // Sized for either source of the title: the record's own text or a name cut from the path.
    char shown[sizeof pak.info.title + kLauncherPathBytes];
    launcher_text_ellipsis(title, bw - 32.0f, shown, sizeof shown);
    ImGui::SetCursorPos(ImVec2(x + 32.0f, top.y + 2.0f));
    launcher_coloured_text(has_cart ? s.text_colour : s.muted_colour, shown);
    char detail[96];
    if (!has_cart) {
        text_copy(detail, sizeof detail, "No cartridge");
    } else if (info && pak.info.save_description[0]) {
        if (pak.info.id[0]) {
            // The escaped bytes are a middle dot in UTF-8.
            std::snprintf(detail, sizeof detail, "%s  \xC2\xB7  ID %s", pak.info.save_description, pak.info.id);
        } else {
            std::snprintf(detail, sizeof detail, "%s", pak.info.save_description);
        }
    } else {
        text_copy(detail, sizeof detail, "No save data");
    }
    ImGui::SetCursorPos(ImVec2(x + 32.0f, top.y + 2.0f + ImGui::GetTextLineHeight() + 4.0f));
    launcher_coloured_text(s.muted_colour, detail);

    ImGui::SetCursorPos(ImVec2(x, top.y + 48.0f));
    // One id for both labels, so a click that inserts a cartridge is not lost.
    if (launcher_button(has_cart ? "Change cartridge...###tpak_cart" : "Insert cartridge...###tpak_cart", bw,
                        28.0f)) {
        launcher_pick_pak_cart(ctx, player);
    }
    if (!has_cart) {
        ImGui::SetCursorPos(ImVec2(top.x, top.y + 112.0f));
        // Ends the empty row at the foot of the picture; the button column stops higher, at 48 +
        // 28 = 76.
        ImGui::Dummy(ImVec2(a, 0.0f));
        return;
    }
    ImGui::SetCursorPos(ImVec2(x, top.y + 80.0f));
    if (launcher_button("Remove", bw, 26.0f)) {
        // has_cart was read before the click, so the save rows below are still drawn in this
        // frame.
        launcher_remove_pak_cart(ctx, player);
        // Removing the cartridge leaves the player's pak choice alone.
        if (launcher_pak_kind(ctx, player) == 0) launcher_toggle_pak(ctx, player);
    }
    ImGui::SetCursorPos(ImVec2(top.x, top.y + 122.0f));
    launcher_coloured_text(s.muted_colour, "Battery save");
    const char* save = ctx->pak_save_path[player];
    char save_shown[160];
    launcher_text_ellipsis(save[0] ? launcher_file_name_part(save) : "Default (runtime chooses)", a, save_shown,
                           sizeof save_shown);
    ImGui::TextUnformatted(save_shown);
    // Two buttons share the row with one gap: 420 with a spacing of 8 gives 206 each. The floor
    // keeps the width positive, as Dear ImGui gives zero and negative sizes a special meaning.
    const float half = std::max(1.0f, (a - s.item_spacing) / 2.0f);
    if (launcher_button("Browse save...", half, 26.0f)) launcher_pick_pak_save(ctx, player);
    ImGui::SameLine(0.0f, s.item_spacing);
    // An empty save path is the state the text above shows as the default.
    if (launcher_button("Use default", half, 26.0f)) launcher_set_pak_save(ctx, player, "");
}
