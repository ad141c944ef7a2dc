// The display page under a headless Dear ImGui context: the width rule, the
// rows each host offer brings in both layouts, clicks that reach the state
// model, and the tooltips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_rows.h"
#include "launcher/panels/pages/launcher_shader_presets.h"
#include "launcher/panels/state/launcher_state.h"
#include "modding/mod_provider.h"
#include "tests/panels/draw_colours.h"
#include "tests/panels/page_driver.h"
#include "tests/panels/panels_fixture.h"

namespace {

using Prepare = void (*)(LauncherContext*);

// Builds the state a page draws from. The two defaults go in before prepare runs, so a case can
// replace them, as those that set vsync_mode to 3 do. A null prepare means the plain defaults, and
// the cases count on offers they don't set staying off.
std::unique_ptr<LauncherContext> context(Prepare prepare) {
    auto ctx = std::make_unique<LauncherContext>();
    ctx->settings.window_scale = 2;
    ctx->settings.vsync_mode = 1;
    if (prepare) prepare(ctx.get());
    return ctx;
}

// Ties one driver to one context. The draw callback captures this, so a copied or moved
// DisplayPage would leave it pointing at the old object; build it in place. Because ctx is read
// when a frame is drawn, a test can still change the context after construction and before its
// first frame.
struct DisplayPage {
    PageDriver driver;
    std::unique_ptr<LauncherContext> ctx;
    explicit DisplayPage(Prepare prepare) : ctx(context(prepare)) {
        driver.draw = [this](const LauncherStyle* style) { launcher_page_display(ctx.get(), style); };
    }
};

// The arguments after the 400 total are a 100 label, an 8 gap and 4 of padding on each side. The
// text needs widest + arrow + 2 * 4, the label leaves 400 - 100 - 8 = 292, and the smaller of the
// two applies unless it falls below 150. So 40 needs 48 and gets 150, 180 with an arrow of 20 gets
// 208, and 300 needs 308 but is cut to 292.
TEST(DisplayRows, ControlWidthRule) {
    struct Case {
        float widest, arrow, expected;
    } cases[] = {
        {40.0f, 0.0f, 150.0f},   // the minimum
        {200.0f, 0.0f, 208.0f},  // what the text needs
        {300.0f, 0.0f, 292.0f},  // the room the label leaves
        {180.0f, 20.0f, 208.0f}, // a combo's arrow counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widest);
        EXPECT_FLOAT_EQ(launcher_control_width(400.0f, 100.0f, 8.0f, 4.0f, c.widest, c.arrow), c.expected);
    }
    // A panel too narrow for even the minimum still gets it.
    EXPECT_FLOAT_EQ(launcher_control_width(120.0f, 100.0f, 8.0f, 4.0f, 300.0f, 0.0f), 150.0f);
}

TEST(DisplayPage, RowsEachOfferShows) {
    // The prepare lambdas can't capture, since Prepare is a plain function pointer; whatever a
    // case needs must be written inside its lambda or have static storage. The hidden list matters
    // as much as the shown one, because several offers swap one row for another.
    struct Case {
        const char* name;
        Prepare prepare;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    } cases[] = {
        {"short layout, nothing offered", nullptr, {"Window scale", "2x", "Fullscreen", "Linear filtering"},
         {"Window size", "Aspect ratio", "VSync", "Shader", "Render thread", "Rewind", "HD texture"}},
        {"short layout offers",
         [](LauncherContext* c) {
             c->render_thread_offer = 1;
             // Renderer index 1 stands for any renderer past the first here; index 0 is what a
             // case gets when it sets nothing.
             c->settings.renderer_index = 1;
             c->vsync_mode_offer = c->run_ahead_offer = c->frame_blend_offer = c->integer_scaling_offer = 1;
             c->hd_textures_offer = c->affine_smoothing_offer = 1;
             // A bit mask of aspect indices: 2 is bit 1, so it offers index 1. The selected index
             // is still 0, which is why the row reads 4:3 (Native).
             c->aspect_mask = 2;
             c->settings.run_ahead = 2;
         },
         {"Render thread", "Present thread", "Smooth motion", "VSync", "Run-ahead", "2 frames", "Frame blending",
          "Integer scaling", "HD texture pack", "(not set)", "Browse", "Affine background smoothing", "Aspect ratio",
          "4:3 (Native)"},
         {"Adaptive", "HD textures "}},
        {"scaling filter replaces linear filtering",
         [](LauncherContext* c) { c->scaling_filter_offer = 1; }, {"Scaling filter", "Nearest"}, {"Linear filtering"}},
        {"no linear filter", [](LauncherContext* c) { c->no_linear_filter = 1; }, {"Fullscreen"}, {"Linear filtering"}},
        {"long layout: window size and supersampling",
         [](LauncherContext* c) {
             // The window size offer replaces the Window scale row. The height in the label is
             // derived from the width at 4:3: 1280 * 3 / 4 = 960. The escaped bytes in the
             // expected text are the UTF-8 multiplication sign.
             c->window_size_offer = c->resolution_offer = 1;
             c->window_width = 1280;
         },
         {"Window size", "1280 \xC3\x97 960", "Supersampling", "1x", "Fullscreen"},
         {"Window scale", "Internal resolution"}},
        {"long layout: internal resolution with its note",
         [](LauncherContext* c) {
             // Both tables are static because the context keeps pointing at them when the page
             // draws, after this lambda has returned.
             static const char* const labels[] = {"Native", "", "4K"};
             static const int32_t values[] = {1, 2, 4};
             // The same offer gives a Supersampling row when the host passes no labels, as in the
             // case before, and an Internal resolution row when it does.
             c->resolution_offer = 1;
             c->resolution_labels = labels;
             c->resolution_values = values;
             c->resolution_count = 3;
             // This is a value to look up in the values table, not an index: 4 sits at index 2, so
             // the label is 4K. Used as an index it would run past the three entries.
             c->resolution_value = 4;
             c->resolution_note = "Applies on start.";
         },
         {"Internal resolution", "4K", "Applies on start.", "Window scale"},
         {"Supersampling"}},
        {"antialiasing off holds FMV filtering at Nearest",
         [](LauncherContext* c) {
             c->antialiasing_offer = c->fmv_filter_offer = 1;
             // With antialiasing off the row reads Nearest although fmv_filter holds 3, the value
             // that reads Sharp in the next case. The hold affects what is displayed; the stored
             // choice isn't what decides the text.
             c->antialiasing = 0;
             c->fmv_filter = 3;
         },
         {"Antialiasing", "Off", "FMV filtering", "Nearest"}, {"Sharp"}},
        {"FMV filtering follows its value with antialiasing on",
         [](LauncherContext* c) {
             c->antialiasing_offer = c->fmv_filter_offer = 1;
             c->antialiasing = 4;
             c->fmv_filter = 3;
         },
         {"4x", "Sharp"}, {"Nearest"}},
        {"texture filtering, screen model, skip FMVs, vsync combo",
         [](LauncherContext* c) {
             // The texture filter offer takes the place of the Linear filtering row. VSync is a
             // combo in this layout, so mode 3 can be named Adaptive, which the short layout's
             // checkbox does not show.
             c->texture_filter_offer = c->screen_model_offer = c->skip_fmv_offer = c->vsync_mode_offer = 1;
             c->settings.vsync_mode = 3;
         },
         {"Texture filtering", "Screen model", "Raw", "Skip FMVs", "VSync", "Adaptive"}, {"Linear filtering"}},
        {"scanlines on show their strength",
         [](LauncherContext* c) {
             c->scanlines_offer = 1;
             c->scanlines = 1;
             c->scanline_strength = 35;
         },
         {"Scanlines", "Scanline strength", "35%"}, {}},
        {"scanlines off hide it", [](LauncherContext* c) { c->scanlines_offer = 1; }, {"Scanlines"},
         {"Scanline strength"}},
        {"frame interpolation needs a renderer past the first",
         [](LauncherContext* c) {
             // The renderer index stays 0 here, so the row is missing even though the feature is
             // both offered and switched on. The next case differs just in the index.
             c->frame_interp_offer = 1;
             c->frame_interp = 1;
         },
         {}, {"Frame interpolation"}},
        {"frame interpolation on shows its target",
         [](LauncherContext* c) {
             c->frame_interp_offer = 1;
             c->frame_interp = 1;
             c->settings.renderer_index = 1;
         },
         {"Frame interpolation", "Presentation target", "Display refresh"}, {}},
        {"rewind rows",
         [](LauncherContext* c) {
             c->rewind_offer = 1;
             c->settings.rewind_buffer = 150;
             c->settings.rewind_interval = 4;
         },
         {"Rewind", "Rewind buffer", "150", "Rewind interval"}, {}},
        {"renderer combo and its note",
         [](LauncherContext* c) {
             static const char* const labels[] = {"Vulkan", "OpenGL"};
             c->renderer_offer = 1;
             c->renderer_labels = labels;
             c->renderer_count = 2;
             // A closed combo draws its selected label alone, so index 1 shows OpenGL and Vulkan
             // must be absent from the text.
             c->settings.renderer_index = 1;
             c->renderer_note = "Restart to apply.";
         },
         {"Renderer", "OpenGL", "Restart to apply."}, {"Vulkan"}},
        {"aspect caption and experimental mark",
         [](LauncherContext* c) {
             static const char* const labels[] = {"4:3", "8:7 (Pixel)"};
             c->aspect_labels = labels;
             c->aspect_count = 2;
             c->settings.aspect_index = 1;
             // The host's caption replaces the Aspect ratio label, so that text must disappear
             // rather than appear beside it.
             c->aspect_caption = "Pixel shape";
             c->aspect_experimental = 1;
         },
         {"Pixel shape", "8:7 (Pixel)", "EXPERIMENTAL"}, {"Aspect ratio"}},
        {"long layout HD textures name the pack's folder",
         [](LauncherContext* c) {
             c->rewind_offer = c->hd_textures_offer = 1;
             // The row keeps the last folder with its trailing slash and drops what precedes it:
             // /packs/Zelda HD/ becomes Zelda HD/. The row's own name also differs from the short
             // layout's HD texture pack.
             strcpy(c->hd_pack_path, "/packs/Zelda HD/");
         },
         {"HD textures", "Zelda HD/"}, {"/packs", "HD texture pack"}},
        {"long layout HD textures without a pack",
         [](LauncherContext* c) { c->rewind_offer = c->hd_textures_offer = 1; }, {"(none selected)"}, {}},
        {"shader row", [](LauncherContext* c) { c->shader_offer = 1; }, {"Shader", "None", "Browse", "Folder", "Clear"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh page for each case keeps settings and ImGui state from leaking into the next.
        // The checks are EXPECTs, so one run reports all the wrong pieces, with the whole drawn
        // text beside them.
        DisplayPage page(c.prepare);
        std::string text = page.driver.frame();
        for (const char* piece : c.shown) EXPECT_TRUE(has(text, piece)) << piece << " in:\n" << text;
        for (const char* piece : c.hidden) EXPECT_FALSE(has(text, piece)) << piece << " in:\n" << text;
    }
}

// A mod provider whose one enabled feature holds VSync off.
int32_t one_feature(void*) { return 1; }
// The index is ignored because the count callback reports a single feature. The output is cleared
// first, so flags not set below can't carry stale values. The label, not the id, is what the page
// shows to the user.
int32_t vsync_feature(void*, int32_t, ModFeatureInfo* out) {
    *out = {};
    strcpy(out->feature_id, "steady");
    strcpy(out->label, "Steady frames");
    out->enabled = 1;
    out->forces_vsync = 1;
    return 1;
}

TEST(DisplayPage, ModFeatureTakesOverTheVsyncRow) {
    // Static so that the captureless lambda below can take its address, and so that it outlives
    // the pages that refer to it.
    static ModProvider provider = {};
    provider.provider_feature_count = one_feature;
    provider.provider_feature_get = vsync_feature;
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "long" : "short");
        DisplayPage page([](LauncherContext* c) {
            c->vsync_mode_offer = 1;
            c->mod_provider = &provider;
        });
        // The loop variable can't be captured by a Prepare, so the layout is chosen here, on the
        // finished context. It has to happen before the first frame. The rewind offer is what
        // brings in the long layout.
        page.ctx->rewind_offer = extended;
        std::string text = page.driver.frame();
        EXPECT_TRUE(has(text, "Off while this mod is on: Steady frames")) << text;
        // The overridden row is not the live control.
        ImVec2 at;
        // The live control has a different id in each layout: a combo in the long one, a checkbox
        // in the short one. Searching for the wrong id would make this check pass without testing
        // anything.
        EXPECT_FALSE(page.driver.locate(PageDriver::page_id({extended ? "##vsync_mode" : "##vsync"}),
                                        PageDriver::right_column(), &at));
        // The override must not write to the user's setting, so that the choice of 1 is still
        // there once the mod is off.
        EXPECT_EQ(page.ctx->settings.vsync_mode, 1);
    }
}

// One click and the value it should leave. Besides 0, a positive x is used as it stands, and a
// negative one tells the loop to measure the label first. For a held control, expected equals the
// prepared value, so the click must change nothing.
struct ClickCase {
    const char* name;
    Prepare prepare;
    std::vector<const char*> item;  // id scopes, then the item's id
    float x;                        // 0: the right-aligned column
    int (*read)(const LauncherContext*);
    int expected;
};

TEST(DisplayPage, ClicksRunTheStateOperations) {
    // 164 pixels: the 8 pixel left margin, 150 for the labels, and 6 more to land inside the
    // checkbox instead of on its edge.
    const float thread_column = 8.0f + 150.0f + 6.0f;
    const ClickCase cases[] = {
        {"integer scaling", [](LauncherContext* c) { c->integer_scaling_offer = 1; }, {"##intscale"}, 0,
         [](const LauncherContext* c) { return c->integer_scaling; }, 1},
        {"linear filtering", nullptr, {"##filter"}, 0,
         [](const LauncherContext* c) { return c->settings.linear_filter; }, 1},
        {"supersampling cycles", [](LauncherContext* c) { c->resolution_offer = 1; },
         {"supersampling", "###cycle"}, 0, [](const LauncherContext* c) { return c->supersampling; }, 2},
        {"FMV filtering held at Nearest does not cycle",
         [](LauncherContext* c) {
             c->antialiasing_offer = c->fmv_filter_offer = 1;
             // Antialiasing is left off, so the click must leave the stored 2 alone. The next case
             // turns antialiasing on and the same click moves it to 3.
             c->fmv_filter = 2;
         },
         {"fmv_filter", "###cycle"}, 0, [](const LauncherContext* c) { return c->fmv_filter; }, 2},
        {"FMV filtering cycles with antialiasing on",
         [](LauncherContext* c) {
             c->antialiasing_offer = c->fmv_filter_offer = 1;
             c->antialiasing = 2;
             c->fmv_filter = 2;
         },
         {"fmv_filter", "###cycle"}, 0, [](const LauncherContext* c) { return c->fmv_filter; }, 3},
        {"rewind buffer is held while rewind is off",
         [](LauncherContext* c) {
             c->rewind_offer = 1;
             c->settings.rewind_buffer = 100;
         },
         {"Rewind buffer", "###cycle"}, 0, [](const LauncherContext* c) { return c->settings.rewind_buffer; }, 100},
        {"rewind buffer cycles while rewind is on",
         [](LauncherContext* c) {
             c->rewind_offer = 1;
             // The sole difference from the held case above: with rewind on, the click steps the
             // buffer from 100 to 150.
             c->settings.rewind_enabled = 1;
             c->settings.rewind_buffer = 100;
         },
         {"Rewind buffer", "###cycle"}, 0, [](const LauncherContext* c) { return c->settings.rewind_buffer; }, 150},
        {"short VSync checkbox turns Adaptive off",
         [](LauncherContext* c) {
             c->vsync_mode_offer = 1;
             // The modes here are 1 for on, 2 for off and 3 for Adaptive. The checkbox treats
             // Adaptive as checked, so a click goes from 3 to 2; from 2 it goes to 1, never back
             // to Adaptive.
             c->settings.vsync_mode = 3;
         },
         {"##vsync"}, 0, [](const LauncherContext* c) { return c->settings.vsync_mode; }, 2},
        {"short VSync checkbox turns Off on",
         [](LauncherContext* c) {
             c->vsync_mode_offer = 1;
             c->settings.vsync_mode = 2;
         },
         {"##vsync"}, 0, [](const LauncherContext* c) { return c->settings.vsync_mode; }, 1},
        {"render thread is a plain switch",
         [](LauncherContext* c) {
             c->render_thread_offer = 1;
             c->settings.renderer_index = 1;
         },
         {"##render_thread"}, thread_column, [](const LauncherContext* c) { return c->render_thread; }, 1},
        {"present thread is held without the render thread",
         [](LauncherContext* c) {
             c->render_thread_offer = 1;
             c->settings.renderer_index = 1;
         },
         {"##present_thread"}, thread_column, [](const LauncherContext* c) { return c->present_thread; }, 0},
        {"present thread follows the render thread",
         [](LauncherContext* c) {
             c->render_thread_offer = 1;
             c->settings.renderer_index = 1;
             // Without this line the same click leaves present_thread at 0, as the case above
             // checks.
             c->render_thread = 1;
         },
         {"##present_thread"}, thread_column, [](const LauncherContext* c) { return c->present_thread; }, 1},
        {"aspect cycles through the host's mask",
         [](LauncherContext* c) { c->aspect_mask = 4; }, {"aspect_ratio", "###cycle"}, 0,
         [](const LauncherContext* c) { return c->settings.aspect_index; }, 2},
        {"scanlines switch", [](LauncherContext* c) { c->scanlines_offer = 1; }, {"##scanlines"}, -1.0f,
         [](const LauncherContext* c) { return c->scanlines * 100 + c->scanline_strength; }, 150},
    };
    // Two expected values need working out. An aspect mask of 4 is bit 2, so cycling from index 0
    // skips 1 and lands on 2. The scanlines reader packs two fields into one number: 150 is 1 *
    // 100 + 50, so switching on must also leave a strength of 50.
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayPage page(c.prepare);
        float x = c.x > 0.0f ? c.x : PageDriver::right_column();
        if (c.x < 0.0f) {
            // Follows its label by one column gap.
            page.driver.frame();
            // CalcTextSize needs the font ImGui selects when a frame starts, hence the frame drawn
            // just before. The last 6 pixels move the point from the checkbox's edge to its
            // inside.
            x = 8.0f + ImGui::CalcTextSize("Scanlines").x + page.driver.style.column_gap + 6.0f;
        }
        ImGuiID id = PageDriver::page_id({});
        // Chains the hashes as ImGui's id stack does, each part seeded with the id so far. A ###
        // prefix restarts the hash from that seed, so a button keeps its id while its visible text
        // changes with the value.
        for (const char* part : c.item) id = ImHashStr(part, 0, id);
        ImVec2 at;
        // Held rows must be found too: they are drawn, they just don't react. An ASSERT is used
        // because a click at an unset position would prove nothing.
        ASSERT_TRUE(page.driver.locate(id, x, &at));
        page.driver.click(at);
        EXPECT_EQ(c.read(page.ctx.get()), c.expected);
    }
}

// Rows count from 0, and a row number need not equal the stored value: VSync row 2 is Adaptive,
// which is stored as 3, and window scale row 2 is 3x. Run-ahead row 4, by contrast, stores 4.
TEST(DisplayPage, ComboRowsRunTheSetters) {
    struct Case {
        const char* name;
        Prepare prepare;
        const char* combo;
        int row;
        const char* label;
        int (*read)(const LauncherContext*);
        int expected;
    } cases[] = {
        {"window scale", nullptr, "##window_scale", 2, "3x",
         [](const LauncherContext* c) { return c->settings.window_scale; }, 3},
        {"fullscreen", nullptr, "##fullscreen", 1, "Borderless",
         [](const LauncherContext* c) { return c->settings.fullscreen_mode; }, 1},
        {"vsync mode in table order", [](LauncherContext* c) { c->rewind_offer = c->vsync_mode_offer = 1; },
         "##vsync_mode", 2, "Adaptive", [](const LauncherContext* c) { return c->settings.vsync_mode; }, 3},
        {"run-ahead", [](LauncherContext* c) { c->run_ahead_offer = 1; }, "##run_ahead", 4, "4 frames",
         [](const LauncherContext* c) { return c->settings.run_ahead; }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayPage page(c.prepare);
        ImVec2 at;
        ASSERT_TRUE(page.driver.locate(PageDriver::page_id({c.combo}), PageDriver::right_column(), &at));
        page.driver.click(at);
        ImVec2 row;
        // The rows exist once the first click has opened the list, so this search can't be moved
        // above it. It keeps the combo's x and uses a y just below the clicked point. The row's id
        // depends on both its index and its label.
        ASSERT_TRUE(page.driver.locate(PageDriver::combo_row_id(c.row, c.label), at.x, &row, at.y + 4.0f));
        page.driver.click(row);
        EXPECT_EQ(c.read(page.ctx.get()), c.expected);
    }
}

TEST(DisplayPage, LabelTooltipsAtOnceAndDelayedTooltipsAfterTheHoverDelay) {
    DisplayPage page([](LauncherContext* c) {
        c->vsync_mode_offer = c->frame_blend_offer = 1;
        c->rewind_offer = 1;  // the long layout, with its VSync combo
    });
    // The label at the row's left; its tooltip shows at once (measured on
    // the frame after it opens).
    ImVec2 combo;
    ASSERT_TRUE(page.driver.locate(PageDriver::page_id({"##vsync_mode"}), PageDriver::right_column(), &combo));
    page.driver.frame(ImVec2(12.0f, combo.y + 8.0f));
    // The same position again: the first frame opens the tooltip and the second gives it its
    // measured size, which the check below relies on.
    page.driver.frame(ImVec2(12.0f, combo.y + 8.0f));
    EXPECT_TRUE(PageDriver::tooltip_is(launcher_row_label_tooltip("VSync")));

    ImVec2 blend;
    ASSERT_TRUE(page.driver.locate(PageDriver::page_id({"##frame_blend"}), PageDriver::right_column(), &blend));
    // Spelled out here, unlike the label tooltip, which is looked up. If the page's wording or
    // line breaks change, this copy has to follow.
    const char* tip =
        "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
        "explosions) as a CRT would; costs a\nlittle motion ghosting.";
    // Moves the mouse off the page, so that hovering done while searching for the row doesn't
    // count towards the delay measured next.
    page.driver.frame(ImVec2(-1.0f, -1.0f));
    int first_shown = -1;
    // Stops at the first frame with an active tooltip, or after 60 frames, one second. If none
    // appears, first_shown stays -1. A delay of half a second, for example, would be expected near
    // frame 30, give or take 2.
    for (int i = 0; i < 60 && first_shown < 0; i++) {
        page.driver.frame(blend);
        // ImGui's internal name for its first tooltip window. The window object survives after the
        // tooltip closes, like the one from the label above, so Active has to be tested as well as
        // the pointer.
        ImGuiWindow* window = ImGui::FindWindowByName("##Tooltip_00");
        if (window && window->Active) first_shown = i;
    }
    // 1/60 s a frame: after the delay, not at once.
    EXPECT_NEAR(first_shown, kLauncherHoverDelay * 60.0f, 2.0f);
    page.driver.frame(blend);
    EXPECT_TRUE(PageDriver::tooltip_is(tip));
}

TEST(DisplayPage, ShaderButtonsStayInsideNarrowColumns) {
    struct Case {
        float width;
        bool one_line;  // the list and its three buttons side by side
    };
    const Case cases[] = {{700.0f, true}, {420.0f, false}, {300.0f, false}};
    // An unusual colour, so that vertices found in it come from button fills and not from other
    // parts of the page.
    const LauncherColour button = {0.71f, 0.13f, 0.44f, 1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        PageDriver driver;
        driver.window_width = c.width;
        // Style changes must be in place before the frames below, since colours are written into
        // the vertices as they are drawn.
        ImGui::GetStyle().Colors[ImGuiCol_Button] = ImVec4(button.r, button.g, button.b, button.a);
        ImGui::GetStyle().AntiAliasedFill = false;  // the buttons' own rectangles, without a soft fringe
        auto ctx = context([](LauncherContext* x) {
            x->shader_offer = 1;
            // Gives the row a chosen preset in place of the None it shows by default.
            launcher_set_shader_preset(x, "custom.glsl");
        });
        driver.draw = [&](const LauncherStyle* style) { launcher_page_shader_preset(ctx.get(), style, 0.0f); };
        driver.frame();
        // The second frame is the one examined, after ImGui has had a frame to settle its layout.
        const std::string text = driver.frame();
        for (const char* label : {"Browse", "Folder", "Clear"}) EXPECT_TRUE(has(text, label)) << label;
        // The buttons (and the list's arrow) are drawn in the button colour.
        const std::vector<ColouredVertex> drawn = vertices_in(button);
        // The bounds below start from the first vertex, so an empty list has to end the test here.
        ASSERT_FALSE(drawn.empty());
        // The vertical extent tells the layouts apart. With a frame height of 19, the limit is 30
        // + 9.5 = 39.5: a single line of buttons stays under it, while buttons below the list span
        // at least 30 + 19 = 49.
        float top = drawn[0].pos.y, bottom = top, right = 0.0f;
        for (const ColouredVertex& v : drawn) {
            top = std::min(top, v.pos.y);
            bottom = std::max(bottom, v.pos.y);
            right = std::max(right, v.pos.x);
        }
        // The right edge must stay within the window's padding, with half a pixel of tolerance. At
        // a width of 300 and a padding of 8, that is 292.5.
        EXPECT_LE(right, c.width - ImGui::GetStyle().WindowPadding.x + 0.5f);
        // One line is a 30-pixel button tall; buttons under the list add
        // the list's height and a gap.
        EXPECT_EQ(bottom - top < 30.0f + ImGui::GetFrameHeight() / 2.0f, c.one_line) << bottom - top;
    }
}

// Passes a null style with a real context, then a null context as well. The offers bring in the
// long layout with its shader, VSync and HD texture rows, so the missing style is met by more than
// the basic rows.
TEST(DisplayPage, DrawsWithoutStyleOrContext) {
    PageDriver driver;
    auto ctx = context([](LauncherContext* c) {
        c->rewind_offer = c->shader_offer = c->vsync_mode_offer = c->hd_textures_offer = 1;
        c->aspect_mask = 6;
    });
    // The driver's style is ignored on purpose. The text checked below comes from the first call,
    // so a null style must still draw the rows; the second call just has to return without
    // crashing.
    driver.draw = [&](const LauncherStyle*) {
        launcher_page_display(ctx.get(), nullptr);
        launcher_page_display(nullptr, nullptr);
    };
    EXPECT_TRUE(has(driver.frame(), "Rewind"));
}

}  // namespace
