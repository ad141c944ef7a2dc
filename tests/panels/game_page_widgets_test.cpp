// The game page's picture widgets under a headless Dear ImGui context: the
// size each one takes for a texture with and without a picture.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "launcher/panels/pages/launcher_game_page.h"
#include "tests/panels/headless_imgui.h"

namespace {

// The item each widget leaves behind, in one frame.
template <typename Draw>
ImVec2 item_size(HeadlessImGui& gui, Draw draw) {
    gui.begin_frame();
    draw();
    // Dear ImGui keeps only the last item's rectangle, so it has to be read straight after draw
    // and before the frame ends.
    ImVec2 size = ImGui::GetItemRectSize();
    gui.end_frame();
    return size;
}

TEST(GamePageWidgets, PicturesFitTheirArea) {
    HeadlessImGui gui;
    const LauncherTexture wide = {7, 200, 100};
    // Id 0 means no texture, whatever size is given. The next one has an id but a width of 0, from
    // which no proportion can be worked out.
    const LauncherTexture none = {0, 200, 100};
    const LauncherTexture empty = {7, 0, 100};
    struct Case {
        const char* name;
        const LauncherTexture* texture;
        float width, height;
        // The smaller of the two scales wins. For 200 x 100 in 100 x 100 that is 0.5, giving 100 x
        // 50; in 400 x 100 it is 1, giving 200 x 100. Without a picture the full area is still
        // taken, so the layout does not shift.
        ImVec2 fitted;
    } cases[] = {
        {"wider than the area", &wide, 100.0f, 100.0f, ImVec2(100.0f, 50.0f)},
        {"taller area", &wide, 400.0f, 100.0f, ImVec2(200.0f, 100.0f)},
        {"no texture", &none, 80.0f, 60.0f, ImVec2(80.0f, 60.0f)},
        {"no size", &empty, 80.0f, 60.0f, ImVec2(80.0f, 60.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImVec2 size = item_size(gui, [&] { launcher_fit_image(c.texture, c.width, c.height); });
        EXPECT_FLOAT_EQ(size.x, c.fitted.x);
        EXPECT_FLOAT_EQ(size.y, c.fitted.y);
    }
}

TEST(GamePageWidgets, ImageButtonIsCentredAndNeedsAPicture) {
    HeadlessImGui gui;
    const LauncherTexture tall = {9, 50, 100};
    ImVec2 left, size;
    gui.begin_frame();
    const float x0 = ImGui::GetCursorScreenPos().x;
    launcher_image_button(&tall, 300.0f, 200.0f, "##b");
    left = ImGui::GetItemRectMin();
    size = ImGui::GetItemRectSize();
    gui.end_frame();
    // The scale is the smaller of 300 / 50 = 6 and 200 / 100 = 2, so the 50 x 100 picture becomes
    // 100 x 200.
    EXPECT_FLOAT_EQ(size.x, 100.0f);
    EXPECT_FLOAT_EQ(size.y, 200.0f);
    EXPECT_FLOAT_EQ(left.x - x0, 100.0f);  // (300 - 100) / 2

    // Nothing to draw: no button, no click.
    const LauncherTexture none = {0, 50, 100};
    gui.begin_frame();
    // An unchanged last item id shows that neither call submitted an item, which the false return
    // alone would not prove.
    const ImGuiID before = GImGui->LastItemData.ID;
    EXPECT_FALSE(launcher_image_button(&none, 300.0f, 200.0f, "##c"));
    EXPECT_FALSE(launcher_image_button(&tall, 0.0f, 200.0f, "##d"));
    EXPECT_EQ(GImGui->LastItemData.ID, before);
    gui.end_frame();
}

TEST(GamePageWidgets, BoxArtPlaceholderTakesTheWholeArea) {
    HeadlessImGui gui;
    const LauncherTexture* placeholders[] = {nullptr, &g_launcher_box_art};  // the driver gave none
    for (const LauncherTexture* t : placeholders) {
        // The height comes before the width in this call, hence 320 for x and 250 for y.
        ImVec2 size = item_size(gui, [&] { launcher_draw_box_art(t, 250.0f, 320.0f); });
        EXPECT_FLOAT_EQ(size.x, 320.0f);
        EXPECT_FLOAT_EQ(size.y, 250.0f);
    }
}

}  // namespace
