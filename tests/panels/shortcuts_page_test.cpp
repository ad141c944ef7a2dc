// Pad-code labels, hotkey rows and columns, the shortcut table's controller
// column, the fast-forward value and its field, the audio page's row layout,
// and the audio, hotkey and shortcut pages.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "launcher/panels/pages/launcher_controller.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_rows.h"
#include "launcher/panels/state/launcher_shortcuts.h"
#include "launcher/panels/state/launcher_state.h"
#include "runtime/common/text.h"
#include "tests/panels/draw_colours.h"
#include "tests/panels/headless_imgui.h"
#include "tests/panels/page_driver.h"

namespace {

// The buffer starts with a known word, so a call that writes nothing shows up as "untouched".
// capacity may be set below the real size to test cutting, but must not exceed 96.
std::string label_of(int32_t code, size_t capacity = 96) {
    char out[96] = "untouched";
    launcher_pad_code_label(code, out, capacity);
    return out;
}

// The cases pin down the code ranges. Zero and below is unbound. Small codes are a button's index
// plus one, so 5 is index 4, "select". From 100 on, each axis has two codes, the even one minus
// and the odd one plus: 103 is axis 1, "lefty+". From 1000 on, the rest is a bit mask of buttons:
// 1003 leaves 3, "a + b", and 1000 leaves none.
TEST(PadCodes, Labels) {
    const struct {
        int32_t code;
        const char* label;
    } cases[] = {
        {0, "(unbound)"},     {-5, "(unbound)"},       {1, "a"},         {5, "select"},
        {8, "l3"},            {10, "l1"},              {11, "r1"},       {101, "leftx+"},
        {100, "leftx-"},      {103, "lefty+"},         {999, "axis+"},   {1003, "a + b"},
        {1000, "(unbound)"},  {1000 + (1 << 4), "select"},
    };
    for (const auto& c : cases) EXPECT_EQ(label_of(c.code), c.label) << c.code;
    // The capacity includes the terminator, so four bytes hold three characters.
    EXPECT_EQ(label_of(1003, 4), "a +");
    char untouched[4] = "xyz";
    // With no room at all not even a terminator may be written. The null buffer further down has
    // nothing to compare; that call only has to return.
    launcher_pad_code_label(1, untouched, 0);
    EXPECT_STREQ(untouched, "xyz");
    launcher_pad_code_label(1, nullptr, 10);
    EXPECT_STREQ(launcher_pad_button_name(-1), "button");
    EXPECT_STREQ(launcher_pad_button_name(200), "button");
    // Every button of a full chord: the text stays within its 95 characters.
    std::string all = label_of(INT32_MAX);
    EXPECT_LE(all.size(), 95u);
    EXPECT_EQ(all.rfind("a + b", 0), 0u);
}

TEST(Hotkeys, RowsAndColumns) {
    auto ctx = std::make_unique<LauncherContext>();
    EXPECT_EQ(launcher_hotkey_rows(ctx.get()), 0x7FFu);  // no descriptor
    ctx->descriptor = platform_descriptor_find("snes");
    // Guards the numbers below: they are worked out from this mask and would mislead if the
    // descriptor changed.
    ASSERT_EQ(ctx->descriptor->hotkey_mask, 0xC7FF);
    EXPECT_EQ(launcher_hotkey_rows(ctx.get()), 0xC7FFu);
    // 0xC7FF covers rows 0 to 10, 14 and 15. The two offers together add 11, 12, 13 and 16, which
    // fills the mask up to 0x1FFFF.
    ctx->solar_offer = ctx->launcher_hotkey_offer = 1;
    EXPECT_EQ(launcher_hotkey_rows(ctx.get()), 0x1FFFFu);
    // A changed copy, so the shared descriptor table stays as it is. It is static because the
    // context keeps only a pointer to it.
    static const PlatformDescriptor with_17 = [] {
        PlatformDescriptor d = *platform_descriptor_find("snes");
        d.hotkey_mask = 1 << 17 | 1 << 20;
        return d;
    }();
    ctx->descriptor = &with_17;
    ctx->solar_offer = ctx->launcher_hotkey_offer = 0;
    EXPECT_EQ(launcher_hotkey_rows(ctx.get()), 1u << 17);  // rows past 17 are not offered

    const struct {
        float width;
        int columns;
    } widths[] = {{700, 2}, {200, 1}, {1200, 3}, {0, 1}, {559, 1}, {560, 2}};
    // The second column appears at exactly 560, and a width of 0 still gives one column, so a
    // caller can divide by the result.
    for (const auto& w : widths) EXPECT_EQ(launcher_hotkey_columns(w.width), w.columns) << w.width;
}

// With the first system a connected pad is enough. With the second, player one must also have
// chosen a pad that is connected, matched by its device id or by its index.
TEST(Shortcuts, ControllerColumn) {
    g_launcher_pad_count = 1;
    g_launcher_pad_list[0] = LauncherPadInfo{4, "Pad", "guid-a", 0, 0.0f};
    auto ctx = std::make_unique<LauncherContext>();
    ctx->descriptor = platform_descriptor_find("snes");
    EXPECT_TRUE(launcher_shortcut_pad_column(ctx.get()));
    ctx->descriptor = platform_descriptor_find("psx");
    EXPECT_FALSE(launcher_shortcut_pad_column(ctx.get()));  // keyboard player
    ctx->settings.input_source[0] = 2;
    ctx->pad_index[0] = 9;
    EXPECT_FALSE(launcher_shortcut_pad_column(ctx.get()));  // its pad is gone
    // The index is still the stale 9, so the match comes from the device id alone.
    text_copy(ctx->pad_device_id[0], sizeof ctx->pad_device_id[0], "guid-a");
    EXPECT_TRUE(launcher_shortcut_pad_column(ctx.get()));
    ctx->pad_device_id[0][0] = '\0';
    ctx->pad_index[0] = 4;
    EXPECT_TRUE(launcher_shortcut_pad_column(ctx.get()));
    // The pad list is global; a count of 0 hides the entry from later tests.
    g_launcher_pad_count = 0;
}

TEST(Shortcuts, FastForwardIsClampedAndRounded) {
    auto ctx = std::make_unique<LauncherContext>();
    ctx->fast_forward_scale = 10;
    ctx->fast_forward_min = 10;
    ctx->fast_forward_max = 50;
    ctx->fast_forward_speed = 20;
    const struct {
        float typed;
        int32_t stored;
    } cases[] = {{9.0f, 50}, {0.2f, 10}, {2.25f, 23}, {3.0f, 30}, {INFINITY, 30}, {NAN, 30}, {-INFINITY, 30}};
    for (const auto& c : cases) {
        launcher_set_fast_forward(ctx.get(), c.typed);
        EXPECT_EQ(ctx->fast_forward_speed, c.stored) << c.typed;
    }
    ctx->fast_forward_scale = 1;  // no section, nothing stored
    launcher_set_fast_forward(ctx.get(), 4.0f);
    EXPECT_EQ(ctx->fast_forward_speed, 30);
}

TEST(Shortcuts, SpeedFieldHoldsItsValueWithTheLaunchersPadding) {
    PageDriver driver;
    // Applied before the two changes below, so that they stay in force over the launcher's look.
    PageDriver::use_launcher_look();
    const LauncherColour field = {0.13f, 0.57f, 0.31f, 1.0f};  // no other frame fill looks so
    ImGui::GetStyle().Colors[ImGuiCol_FrameBg] = ImVec4(field.r, field.g, field.b, field.a);
    ImGui::GetStyle().AntiAliasedFill = false;  // the frames' own rectangles, without a soft fringe
    auto ctx = std::make_unique<LauncherContext>();
    ctx->fast_forward_scale = 10;
    ctx->fast_forward_min = 10;
    ctx->fast_forward_max = 50;
    ctx->fast_forward_speed = 30;
    driver.draw = [&](const LauncherStyle* style) { launcher_page_fast_forward(ctx.get(), style); };
    driver.frame();
    driver.frame();
    // The slider is the first frame of the line (220 wide); the speed
    // value's frame follows it between the step buttons.
    const std::vector<ColouredVertex> frames = vertices_in(field);
    ASSERT_FALSE(frames.empty());
    float top = frames[0].pos.y;
    // The smallest y is the top of the first line, since the slider and the speed field are its
    // frames.
    for (const ColouredVertex& v : frames) top = std::min(top, v.pos.y);
    const float slider_end = ImGui::GetStyle().WindowPadding.x + 220.0f;
    // Half the item spacing lies in the gap between two lines, so frames of a following line fall
    // below this limit.
    const float first_line_end = top + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y / 2.0f;
    float left = 1e9f, right = -1e9f;
    for (const ColouredVertex& v : frames) {
        // Leaves out lower lines and the slider itself, with a pixel to spare for rounding. What
        // remains is the speed field. If nothing does, left stays above right and the assertion
        // below fails.
        if (v.pos.y > first_line_end || v.pos.x <= slider_end + 1.0f) continue;
        left = std::min(left, v.pos.x);
        right = std::max(right, v.pos.x);
    }
    ASSERT_LT(left, right) << "no speed field beside the slider";
    // "5.0" is the upper limit, 50 at scale 10, as the field shows it. The frame must hold that
    // text plus the padding on both sides.
    EXPECT_GE(right - left, ImGui::CalcTextSize("5.0").x + 2.0f * ImGui::GetStyle().FramePadding.x);
}

// The SNES audio tab, a language list with one long name.
struct AudioPage {
    PageDriver driver;
    std::unique_ptr<LauncherContext> ctx = std::make_unique<LauncherContext>();
    AudioPage() {
        // Static, because the context is given a pointer to the array and uses it on every later
        // frame.
        static const char* const kLanguages[] = {"English", "English (United Kingdom, with Oxford spelling)"};
        ctx->descriptor = platform_descriptor_find("snes");
        ctx->settings.sample_rate = 32040;
        ctx->settings.volume = 80;
        ctx->hq_sound_offer = 1;
        ctx->languages = kLanguages;
        ctx->language_count = 2;
        driver.draw = [this](const LauncherStyle* style) { launcher_page_audio(ctx.get(), style); };
    }
};

float widest_of(std::initializer_list<const char*> texts) {
    float w = 0.0f;
    for (const char* t : texts) w = std::max(w, ImGui::CalcTextSize(t).x);
    return w;
}

TEST(AudioPage, RowsEndAtTheRightEdgeWithTheirLabelTooltips) {
    AudioPage page;
    // A frame comes first because measuring text below needs the font that a frame makes current.
    page.driver.frame();
    const float avail = PageDriver::content_right() - ImGui::GetStyle().WindowPadding.x;
    const float gap = page.driver.style.column_gap;
    const float pad = ImGui::GetStyle().FramePadding.x;
    // The expected width comes from the launcher's own width function, fed with the widest choice.
    // The test thus checks that the page passes the right texts, not the formula again.
    auto cycle_width = [&](const char* label, float widest) {
        return launcher_control_width(avail, ImGui::CalcTextSize(label).x, gap, pad, widest, 0.0f);
    };
    struct Case {
        const char* label;
        ImGuiID control;
        float width;  // 0: not measured (the volume's "+" ends the row)
    };
    const Case cases[] = {
        {"Sample rate", PageDriver::page_id({"Sample rate", "###cycle"}),
         cycle_width("Sample rate", widest_of({"32040 Hz", "32000 Hz", "44100 Hz", "48000 Hz"}))},
        {"Volume", PageDriver::page_id({"vol", "+"}), 0.0f},
        {"High-quality SPU", PageDriver::page_id({"##spuhq"}), ImGui::GetFrameHeight()},
        {"Language", PageDriver::page_id({"Language", "###cycle"}),
         cycle_width("Language", widest_of({"English", "English (United Kingdom, with Oxford spelling)"}))},
    };
    ASSERT_GT(cases[3].width, 150.0f) << "the long name must need more than the minimum";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ImVec2 at;
        // The search runs down a fixed x near the right edge, so a control that ends too early is
        // not found at all.
        ASSERT_TRUE(page.driver.locate(c.control, PageDriver::right_column(), &at)) << "not against the right edge";
        float left = 0.0f, right = 0.0f;
        ASSERT_TRUE(page.driver.span_at(c.control, at.y, &left, &right));
        // The span's right end is the last pixel that still hits the control, so one is added to
        // get its edge.
        EXPECT_NEAR(right + 1.0f, PageDriver::content_right(), 1.0f);
        if (c.width > 0.0f) {
            EXPECT_NEAR(right + 1.0f - left, c.width, 1.0f);
        }
        // The label's own tooltip shows at once (measured on the frame after).
        page.driver.frame(ImVec2(12.0f, at.y + 8.0f));
        page.driver.frame(ImVec2(12.0f, at.y + 8.0f));
        EXPECT_TRUE(PageDriver::tooltip_is(launcher_row_label_tooltip(c.label)));
    }
    // The volume's three parts fill a 150-pixel area that ends the row.
    ImVec2 minus;
    // The "-" button begins the 150-pixel area, so a point four pixels inside its left edge must
    // hit it.
    ASSERT_TRUE(page.driver.locate(PageDriver::page_id({"vol", "-"}), PageDriver::content_right() - 150.0f + 4.0f,
                                   &minus));
}

// Draws the three pages for every platform, and for none, with awkward values, at several widths,
// both idle and while capturing. Little is compared; the point is that each combination gets
// through and takes up space.
TEST(Shortcuts, PagesDraw) {
    HeadlessImGui gui;
    // Only three of the twelve names are given, so the rest are null and the page has to cope with
    // that.
    static const char* const kNames[12] = {"Open menu", "Screenshot", "Fast forward"};
    static const char* const kDevices[] = {"", "Speakers"};
    static const char* const kLanguages[] = {"English"};
    LauncherStyle style = {};
    style.item_spacing = 8.0f;
    for (int i = -1; i < kPlatformDescriptorCount; i++) {
        SCOPED_TRACE(i < 0 ? "none" : g_platform_descriptors[i].id);
        for (int capturing = 0; capturing < 2; capturing++) {
            auto ctx = std::make_unique<LauncherContext>();
            ctx->descriptor = i < 0 ? nullptr : &g_platform_descriptors[i];
            ctx->shortcut_names = kNames;
            ctx->shortcut_count = 12;  // more than the rows it may have
            // Two shortcuts on one key, and below two hotkeys labelled F11, bring the duplicate
            // case into the drawing.
            ctx->shortcut_keys[0] = ctx->shortcut_keys[1] = 4;
            ctx->shortcut_keys[2] = 100000;
            ctx->shortcut_pad_codes[0] = 1;
            ctx->shortcut_pad_codes[1] = 1003;
            ctx->fast_forward_scale = 10;
            ctx->fast_forward_max = 50;
            ctx->fast_forward_min = 10;
            ctx->audio_devices = kDevices;
            ctx->audio_device_count = 2;
            ctx->languages = kLanguages;
            ctx->language_count = 1;
            ctx->msu1_offer = ctx->hq_sound_offer = ctx->solar_offer = 1;
            ctx->msu1_note = "Needs the music pack.";
            ctx->capture.capturing = ctx->capture.capturing_key_shortcut = capturing;
            ctx->capture.capturing_hotkey = capturing;
            text_copy(ctx->hotkey_labels[0], sizeof ctx->hotkey_labels[0], "F11");
            text_copy(ctx->hotkey_labels[1], sizeof ctx->hotkey_labels[1], "F11");
            // The widths that the column test above expects to give one, two and three hotkey
            // columns.
            for (float width : {200.0f, 700.0f, 1200.0f}) {
                gui.begin_frame(width, 800.0f);
                const float top = ImGui::GetCursorPosY();
                launcher_page_audio(ctx.get(), &style);
                launcher_page_hotkeys(ctx.get(), &style);
                // This page is also drawn without a style, so it must not rely on having one.
                launcher_page_shortcuts(ctx.get(), nullptr);
                // The cursor moves down as items are laid out, so this distance shows that the
                // pages really produced rows.
                EXPECT_GT(ImGui::GetCursorPosY() - top, 200.0f);
                gui.end_frame();
            }
        }
    }
}

}  // namespace
