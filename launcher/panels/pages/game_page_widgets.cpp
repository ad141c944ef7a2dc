// The game files page's widgets: verdict marks, checklist rows, fitted
// pictures and the box art with its placeholder cartridge.
#include <imgui.h>

#include <algorithm>
#include <cstdint>

#include "launcher/panels/common/page_colours.h"
#include "launcher/panels/common/platform_descriptor.h"
#include "launcher/panels/pages/launcher_game_page.h"
#include "launcher/panels/state/panel_helpers.h"

LauncherTexture g_launcher_box_art = {0, 0, 0};
LauncherTexture g_launcher_disc_icons[4] = {};
float g_launcher_panel_height = 0.0f;

namespace {

bool has_picture(const LauncherTexture* t) { return t && t->texture && t->width > 0 && t->height > 0; }

// The handle is a plain number, so it is widened to pointer size before the cast to ImGui's id
// type.
ImTextureID texture_id(const LauncherTexture* t) {
    return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t->texture));
}

// The texture's size scaled to fit width x height.
ImVec2 fitted(const LauncherTexture* t, float width, float height) {
    // The smaller ratio wins so that neither side overflows: a 200 x 100 picture in a 100 x 100
    // box gets scale 0.5 and becomes 100 x 50. Small pictures are enlarged by the same rule.
    float scale = std::min(width / (float)t->width, height / (float)t->height);
    return ImVec2((float)t->width * scale, (float)t->height * scale);
}

ImU32 colour(const LauncherColour& c) { return ImGui::GetColorU32(launcher_vec(c)); }

}  // namespace

void launcher_verdict_mark(bool good, const LauncherStyle* style) {
    const LauncherStyle& s = launcher_page_style(style);
    // The strokes are placed in fractions of the line height, so the mark grows with the font. At
    // h = 20 the tick starts at x 3.2, turns at 8 and ends at 16.8.
    const float h = ImGui::GetTextLineHeight();
    const ImVec2 o = ImGui::GetCursorScreenPos();
    const float mid = o.y + h * 0.5f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (good) {
        const ImU32 c = colour(s.ok_colour);
        draw->AddLine(ImVec2(o.x + 0.16f * h, mid), ImVec2(o.x + 0.40f * h, mid + 0.26f * h), c, 2.0f);
        draw->AddLine(ImVec2(o.x + 0.40f * h, mid + 0.26f * h), ImVec2(o.x + 0.84f * h, mid - 0.26f * h), c, 2.0f);
    } else {
        const ImU32 c = colour(s.warn_colour);
        draw->AddLine(ImVec2(o.x + 0.22f * h, mid - 0.24f * h), ImVec2(o.x + 0.78f * h, mid + 0.24f * h), c, 2.0f);
        draw->AddLine(ImVec2(o.x + 0.22f * h, mid + 0.24f * h), ImVec2(o.x + 0.78f * h, mid - 0.24f * h), c, 2.0f);
    }
    ImGui::Dummy(ImVec2(h, h));
}

void launcher_checklist_row(const char* label, const char* value, const LauncherStyle* style, bool show_mark,
                            bool good) {
    const LauncherStyle& s = launcher_page_style(style);
    // The caller must have a table open with at least three columns.
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextColored(launcher_vec(s.muted_colour), "%s", label ? label : "");
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value ? value : "");
    ImGui::TableSetColumnIndex(2);
    if (show_mark) launcher_verdict_mark(good, style);
}

void launcher_fit_image(const LauncherTexture* texture, float width, float height) {
    if (has_picture(texture)) {
        ImGui::Image(texture_id(texture), fitted(texture, width, height));
    } else {
        // Without a picture the whole box is reserved, while a picture takes only its fitted size.
        // Negative sizes become 0.
        ImGui::Dummy(ImVec2(std::max(width, 0.0f), std::max(height, 0.0f)));
    }
}

bool launcher_image_button(const LauncherTexture* texture, float width, float height, const char* id) {
    // On this path no item is submitted, so the cursor stays where it was.
    if (!has_picture(texture) || width <= 0.0f || height <= 0.0f) return false;
    const ImVec2 size = fitted(texture, width, height);
    if (size.x <= 0.0f || size.y <= 0.0f) return false;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - size.x) * 0.5f));
    // Read before the button is submitted, because that moves the cursor; the image is then
    // painted over the button's own rectangle.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, size);
    ImGui::GetWindowDrawList()->AddImage(texture_id(texture), at, ImVec2(at.x + size.x, at.y + size.y));
    return clicked;
}

void launcher_draw_box_art(const LauncherTexture* texture, float height, float width) {
    const LauncherStyle& s = launcher_page_style(g_launcher_style);
    if (height <= 0.0f || width <= 0.0f) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 o = ImGui::GetCursorScreenPos();
    if (has_picture(texture)) {
        const ImVec2 size = fitted(texture, width, height);
        const ImVec2 a(o.x + (width - size.x) * 0.5f, o.y + (height - size.y) * 0.5f);
        const ImVec2 b(a.x + size.x, a.y + size.y);
        draw->AddImageRounded(texture_id(texture), a, b, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 4.0f);
        draw->AddRect(a, b, colour(s.outline_colour), 4.0f, 0, 1.0f);
        // Reserves the full box rather than the fitted size, so the layout is the same with a
        // picture or the placeholder.
        ImGui::Dummy(ImVec2(width, height));
        return;
    }
    // The cartridge is at most 0.72 as wide as it is tall: in a 300 x 200 box w is 144 and the
    // left margin 78.
    const float w = std::min(width, 0.72f * height);
    const ImVec2 a(o.x + (width - w) * 0.5f, o.y);
    const ImVec2 b(a.x + w, o.y + height);
    draw->AddRectFilled(a, b, colour(s.art_body_colour), 6.0f);
    draw->AddRect(a, b, colour(s.outline_colour), 6.0f, 0, 1.0f);
    // The label in the middle, its grooves near its top, the window below it.
    const float lw = 0.52f * w, lh = 1.04f * lw;
    const ImVec2 la(a.x + (w - lw) * 0.5f, o.y + (height - lh) * 0.5f);
    draw->AddRectFilled(la, ImVec2(la.x + lw, la.y + lh), colour(s.art_label_colour), 3.0f);
    // Left edges as fractions of the label's width. Each groove is 0.12 wide, so the last ends at
    // 0.80 and both side margins are 0.2.
    for (float at : {0.2f, 0.44f, 0.68f}) {
        const float gx = la.x + at * lw;
        draw->AddRectFilled(ImVec2(gx, la.y + 0.04f * lh), ImVec2(gx + 0.12f * lw, la.y + 0.10f * lh),
                            colour(s.art_groove_colour), 1.0f);
    }
    // The window starts 30% of the way down the space between the label and the lower edge.
    const float wy = la.y + lh + (b.y - la.y - lh) * 0.3f;
    const float ww = 0.6f * w;
    draw->AddRectFilled(ImVec2(a.x + (w - ww) * 0.5f, wy), ImVec2(a.x + (w + ww) * 0.5f, wy + 0.08f * height),
                        colour(s.art_window_colour), 2.0f);
    ImGui::Dummy(ImVec2(width, height));
}
