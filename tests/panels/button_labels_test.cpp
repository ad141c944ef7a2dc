// Labels in the middle of buttons lower than the title launcher's frame (its
// 8-pixel frame padding would put them on the bottom edge), alone and on the
// pages that draw such buttons.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_shader_presets.h"
#include "launcher/panels/state/launcher_state.h"
#include "launcher/panels/state/panel_helpers.h"
#include "tests/panels/draw_colours.h"
#include "tests/panels/page_driver.h"

namespace {

// Colours nothing else on these pages uses.
constexpr LauncherColour kHovered = {0.21f, 0.63f, 0.47f, 1.0f};
constexpr LauncherColour kText = {0.93f, 0.11f, 0.58f, 1.0f};

ImVec4 vec(const LauncherColour& c) { return ImVec4(c.r, c.g, c.b, c.a); }

struct Look {
    PageDriver driver;
    Look() {
        PageDriver::use_launcher_look();
        ImGui::GetStyle().Colors[ImGuiCol_ButtonHovered] = vec(kHovered);
        ImGui::GetStyle().Colors[ImGuiCol_Text] = vec(kText);
        // Fills without the soft fringe put their vertices on the rectangle
        // itself; the anti-aliased ones sit half a pixel inside it, by an
        // amount that varies with the processor's square-root estimate.
        ImGui::GetStyle().AntiAliasedFill = false;
    }
};

struct Drop {
    float height;  // of the hovered button
    float drop;    // label centre below the button's centre
};

// Hovers the item and measures the hovered button's fill and the label
// drawn inside it. A height of 0 when nothing is hovered there.
Drop label_drop(PageDriver& driver, ImVec2 at) {
    driver.frame(at);  // the window exists from the first frame on
    driver.frame(at);
    float top = 1e9f, bottom = -1e9f, left = 1e9f, right = -1e9f;
    for (const ColouredVertex& v : vertices_in(kHovered)) {
        top = std::min(top, v.pos.y);
        bottom = std::max(bottom, v.pos.y);
        left = std::min(left, v.pos.x);
        right = std::max(right, v.pos.x);
    }
    if (top > bottom) return {0.0f, 0.0f};
    float text_top = 1e9f, text_bottom = -1e9f;
    for (const ColouredVertex& v : vertices_in(kText)) {
        if (v.pos.x < left || v.pos.x > right || v.pos.y < top || v.pos.y > bottom) continue;
        text_top = std::min(text_top, v.pos.y);
        text_bottom = std::max(text_bottom, v.pos.y);
    }
    if (text_top > text_bottom) return {bottom - top, NAN};
    return {bottom - top, (text_top + text_bottom) / 2.0f - (top + bottom) / 2.0f};
}

// Glyphs are not the line box: a label is "in the middle" within this.
constexpr float kTolerance = 2.0f;
// The fill's corners are arcs of sampled sines: its extent is the button's
// within a small fraction of a pixel.
constexpr float kSizeTolerance = 0.25f;

TEST(ButtonLabels, SitInTheMiddleOfButtonsOfAnyHeight) {
    for (float height : {26.0f, 28.0f, 30.0f, 34.0f, 0.0f}) {
        SCOPED_TRACE(height);
        Look look;
        look.driver.draw = [&](const LauncherStyle*) { launcher_button("Browse", 120.0f, height); };
        const Drop d = label_drop(look.driver, ImVec2(40.0f, 18.0f));
        ASSERT_GT(d.height, 0.0f);
        EXPECT_NEAR(d.height, height > 0.0f ? height : ImGui::GetFrameHeight(), kSizeTolerance);
        EXPECT_LE(std::fabs(d.drop), kTolerance) << d.drop;
    }
}

TEST(ButtonLabels, SitInTheMiddleOnThePages) {
    struct Case {
        const char* name;
        std::function<void(LauncherContext*, const LauncherStyle*)> draw;
        std::vector<const char*> id;
        float expected_height;
    };
    const Case cases[] = {
        {"solar light source",
         [](LauncherContext* c, const LauncherStyle* s) {
             c->solar_offer = 1;
             launcher_page_solar_sensor(c, s);
         },
         {"###solar_fixed"}, 28.0f},
        {"volume step",
         [](LauncherContext* c, const LauncherStyle* s) { launcher_page_audio(c, s); }, {"vol", "+"}, 30.0f},
        {"shader clear",
         [](LauncherContext* c, const LauncherStyle* s) {
             c->shader_offer = 1;
             launcher_set_shader_preset(c, "custom.glsl");
             launcher_page_shader_preset(c, s, 0.0f);
         },
         {"shader", "Clear"}, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Look look;
        auto ctx = std::make_unique<LauncherContext>();
        look.driver.draw = [&](const LauncherStyle* style) { c.draw(ctx.get(), style); };
        ImVec2 at;
        ImGuiID id = PageDriver::page_id({});
        for (const char* part : c.id) id = ImHashStr(part, 0, id);
        ASSERT_TRUE(look.driver.locate(id, PageDriver::right_column(), &at));
        const Drop d = label_drop(look.driver, at);
        EXPECT_NEAR(d.height, c.expected_height, kSizeTolerance);
        EXPECT_LE(std::fabs(d.drop), kTolerance) << d.drop;
    }
}

}  // namespace
