// The launcher's faces carry every character its pages write, so none of
// them is drawn as the "?" of a missing glyph.
#include <gtest/gtest.h>
#include <imgui.h>

#include "launcher/launcher_page_ui.h"

TEST(LauncherFonts, EveryFaceHasThePagesPunctuationAndTheCheckMark) {
    ImGui::CreateContext();
    LauncherFonts fonts;
    launcher_ui_load_fonts(&fonts, 1.0f);
    ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
    ASSERT_NE(fonts.regular19, nullptr) << "no regular face installed";
    ASSERT_NE(fonts.bold22, nullptr) << "no bold face installed";
    const ImWchar wanted[] = {0x00E9, 0x00B7, 0x00B2, 0x2014, 0x2026, 0x2192, 0x2713};
    for (ImFont* font : {fonts.regular19, fonts.regular15, fonts.bold22, fonts.bold28, fonts.bold40}) {
        for (ImWchar c : wanted)
            EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << (int)c << " missing";
    }
    ImGui::DestroyContext();
}
