// The shared panel helpers: ellipses, names, path tests.
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/state/panel_helpers.h"
#include "runtime/common/os.h"
#include "tests/panels/headless_imgui.h"
#include "tests/panels/panels_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Exercises the small text and path helpers that the panels share, mostly by running tables of
// inputs against expected results. The path identity test works on real files in a temporary
// folder and changes the working folder for one call. The ellipsis test keeps a headless frame
// open from start to end, because text can only be measured once ImGui has a current font. It also
// relies on valid_utf8 to show that a cut never splits a letter.
const char kEllipsis[] = "\xE2\x80\xA6";

bool valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte in lead position, such as 0xA9, matches no pattern and gives 0, which
        // is rejected below.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; k++) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}


TEST(PanelHelpers, EmptyTextsAndLowerCase) {
    EXPECT_STREQ(launcher_text_or_empty(nullptr), "");
    // Only ASCII letters change; the bytes of the non-ASCII letter must come through untouched.
    EXPECT_EQ(launcher_lowercase("MiXeD-ÄB_09"), "mixed-Äb_09");
}

// The folder goes at either kind of slash, then the last extension, and separators become spaces
// one for one, so a double space stays double. A leading dot does not start an extension, and a
// letter after an inner dot is not capitalised.
TEST(PanelHelpers, PresetDisplayNames) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"assets/shaders/crt-royale_fast.glslp", "Crt Royale Fast"},
        {"C:\\presets\\lcd  grid.glslp", "Lcd  Grid"},
        {".hidden", ".hidden"},
        {"two.dots.glslp", "Two.dots"},
        {"noext", "Noext"},
        {"", ""},
    };
    for (const auto& k : cases) EXPECT_EQ(launcher_preset_display_name(k.path), k.name) << k.path;
    EXPECT_EQ(launcher_preset_display_name(nullptr), "");
}

// One component starting with a dot or an underscore hides the whole path, wherever it stands and
// with either slash. The components "." and ".." are exempt.
TEST(PanelHelpers, HiddenPaths) {
    const struct {
        const char* path;
        bool hidden;
    } cases[] = {
        {"shaders/crt.glslp", false}, {"shaders/_internal/crt.glslp", true}, {".git/config", true},
        {"a/b/.c", true},             {"../shaders/crt.glslp", false},       {"./crt.glslp", false},
        {"dir\\_x\\y", true},         {"", false},
    };
    for (const auto& k : cases) EXPECT_EQ(launcher_path_hidden(k.path), k.hidden) << k.path;
}

TEST(PanelHelpers, SamePathComparesFileIdentity) {
    TempDir dir;
    std::string a = dir.file("a.srm");
    std::string b = dir.file("b.srm");
    put_text(a, "one");
    put_text(b, "one");
    // A hard link is a second name for the same file, so comparing the spelled paths could not
    // give the expected match.
    ASSERT_EQ(link(a.c_str(), dir.file("hard.srm").c_str()), 0);
    EXPECT_TRUE(launcher_same_path(a.c_str(), (dir.path + "/./a.srm").c_str()));
    EXPECT_TRUE(launcher_same_path(a.c_str(), dir.file("hard.srm").c_str()));
    EXPECT_FALSE(launcher_same_path(a.c_str(), b.c_str())) << "equal contents, other file";
    EXPECT_FALSE(launcher_same_path(a.c_str(), dir.file("missing").c_str()));
    // Empty and null paths name no file, so they match nothing, not even each other.
    EXPECT_FALSE(launcher_same_path("", ""));
    EXPECT_FALSE(launcher_same_path(a.c_str(), nullptr));

    // A relative name that is not found from the working folder is looked
    // for beside the executable.
    std::string name = "same_path_probe_" + std::to_string(getpid());
    // The process id in the name keeps test runs going on at the same time from sharing this file.
    std::string beside = os_executable_dir() + "/" + name;
    put_text(beside, "x");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    // The result is only stored here, so that the folder is restored and the probe removed before
    // it is judged. The working folder belongs to the whole process, and later tests would inherit
    // the change.
    bool found = launcher_same_path(beside.c_str(), name.c_str());
    EXPECT_EQ(chdir(cwd), 0);
    remove(beside.c_str());
    EXPECT_TRUE(found);
}

TEST(PanelHelpers, EllipsisKeepsTheTailThatFits) {
    HeadlessImGui gui;
    gui.begin_frame();
    char out[64];
    const char* text = "saves/memory_card_slot_1.mcd";
    float full = ImGui::CalcTextSize(text).x;
    // The limit is inclusive: a text exactly as wide as the space comes back uncut.
    EXPECT_STREQ(launcher_text_ellipsis(text, full, out, sizeof(out)), text);

    float narrow = full / 2;
    std::string cut = launcher_text_ellipsis(text, narrow, out, sizeof(out));
    // Searching backwards from position 0 can only match at the start, so this is a "starts with"
    // test.
    EXPECT_EQ(cut.rfind(kEllipsis, 0), 0u);
    EXPECT_LE(ImGui::CalcTextSize(cut.c_str()).x, narrow);
    std::string tail = cut.substr(strlen(kEllipsis));
    EXPECT_EQ(std::string(text).substr(strlen(text) - tail.size()), tail);
    // One more character would not have fitted.
    std::string longer = std::string(kEllipsis) + std::string(text).substr(strlen(text) - tail.size() - 1);
    // Together with the width check above, this pins the result to the longest tail that fits, not
    // just to some short one.
    EXPECT_GT(ImGui::CalcTextSize(longer.c_str()).x, narrow);

    // Even with no room at all the mark itself is returned, so the result may be wider than the
    // limit.
    EXPECT_STREQ(launcher_text_ellipsis(text, 0.0f, out, sizeof(out)), kEllipsis);

    // Multi-byte letters are dropped whole.
    std::string wide;
    // Each letter takes two bytes, 40 in all, which fits in the 64-byte buffer; a cut made by
    // bytes could start on the second half of a letter.
    for (int i = 0; i < 20; i++) wide += "\xC3\xA9";
    cut = launcher_text_ellipsis(wide.c_str(), ImGui::CalcTextSize(wide.c_str()).x / 3, out, sizeof(out));
    EXPECT_TRUE(valid_utf8(cut)) << cut;
    // A bare ellipsis would pass the UTF-8 check too, so some letters have to remain.
    EXPECT_GT(cut.size(), strlen(kEllipsis));
    gui.end_frame();
}

TEST(PanelHelpers, DisplayExtendedByAnyLongOffer) {
    uint8_t LauncherContext::*offers[] = {
        &LauncherContext::window_size_offer,  &LauncherContext::resolution_offer,   &LauncherContext::antialiasing_offer,
        &LauncherContext::texture_filter_offer, &LauncherContext::fmv_filter_offer, &LauncherContext::screen_model_offer,
        &LauncherContext::scanlines_offer,    &LauncherContext::frame_interp_offer, &LauncherContext::rewind_offer,
        &LauncherContext::skip_fmv_offer,     &LauncherContext::renderer_offer,
    };
    auto ctx = std::make_unique<LauncherContext>();
    EXPECT_FALSE(launcher_display_extended(ctx.get()));
    EXPECT_FALSE(launcher_display_extended(nullptr));
    for (auto offer : offers) {
        // A fresh context for each offer shows that it is enough alone, with nothing left over
        // from the round before.
        auto c = std::make_unique<LauncherContext>();
        (*c).*offer = 1;
        EXPECT_TRUE(launcher_display_extended(c.get()));
    }
    // A renderer offer with an empty id list offers no choice.
    const char* const ids[] = {"gl"};
    // In the loop above the same offer counted without an id list. Here a list is given but its
    // count is not set, and that turns the answer to false.
    ctx->renderer_offer = 1;
    ctx->renderer_ids = ids;
    EXPECT_FALSE(launcher_display_extended(ctx.get()));
    ctx->shader_offer = 1;
    EXPECT_FALSE(launcher_display_extended(ctx.get())) << "shaders alone keep the short layout";
}

}  // namespace
