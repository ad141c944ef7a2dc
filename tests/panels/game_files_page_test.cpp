// The game files page under a headless Dear ImGui context: how tall its
// picture is, the disc verdict and checklist, the cover gallery, the browse
// buttons and what they open, and the MSU-1 offer.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pages/launcher_game_page.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pickers/launcher_browser.h"
#include "launcher/panels/pickers/launcher_pickers.h"
#include "tests/panels/fake_cover_textures.h"
#include "tests/panels/page_driver.h"
#include "tests/panels/panels_fixture.h"
#include "tests/panels/picker_test_support.h"

namespace {

const PlatformDescriptor* snes() { return platform_descriptor_find("snes"); }
const PlatformDescriptor* psx() { return platform_descriptor_find("psx"); }

// Where the last rendered frame drew a texture: its bounds, or an empty
// rectangle when it drew none. Anti-aliased fills widen them by a pixel.
ImRect texture_bounds(uint32_t texture) {
    // The rectangle starts inside out, so the first Add sets both corners. If no vertex matches,
    // Min.x stays above Max.x, and the return line turns that into an empty rectangle of height 0.
    ImRect r(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    // Dear ImGui returns null here until a frame has been rendered, which is why the loop
    // condition tests data before reading CmdListsCount.
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; l++) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.TextureId != reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture))) continue;
            for (unsigned i = 0; i < cmd.ElemCount; i++) {
                // Indices count from the command's VtxOffset and not from the start of the vertex
                // buffer, so both offsets are needed. Positions are taken as they were submitted,
                // before the clip rectangle applies: a picture cut off by its window still reports
                // its full size.
                const ImVec2 p = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset].pos;
                r.Add(p);
            }
        }
    }
    return r.Min.x <= r.Max.x ? r : ImRect();
}

// The page with the driver's pictures and height set for one test.
struct GamePage {
    PageDriver driver;
    std::unique_ptr<LauncherContext> ctx = make_context();
    // A RECOMP_DISC_HINT set in the shell that runs the tests must not reach the page, so the
    // guard covers the whole life of the fixture.
    EnvGuard hint{"RECOMP_DISC_HINT", nullptr};
    GamePage() {
        ctx->descriptor = snes();
        snprintf(ctx->game_file_label, sizeof ctx->game_file_label, "%s", "(none)");
        ImGui::GetStyle().AntiAliasedFill = false;  // picture bounds without the soft fringe
        g_launcher_native_dialog_failed = false;    // another test's picker may have set it
        // The callback holds this, so the fixture has to stay at the address where it was built.
        // The unique_ptr member rules out copies, and the declared destructor suppresses the
        // implicit move.
        driver.draw = [this](const LauncherStyle* style) { launcher_page_game_files(ctx.get(), style, false); };
    }
    // These globals outlive the ImGui context and the launcher context. Each goes back to its
    // empty value, so a later test starts without a picture, a panel height or a recorded dialog
    // failure, even when an ASSERT left the test early.
    ~GamePage() {
        g_launcher_native_dialog_failed = false;
        g_launcher_box_art = {0, 0, 0};
        g_launcher_panel_height = 0.0f;
    }
    // An item of the page's own child window, or of a child inside it.
    static ImGuiID child_item(const char* label, const char* inner = nullptr) {
        // An item's id is a hash seeded by the windows around it. The scopes are therefore built
        // from the host window inwards, and the same label gives another id when it sits in an
        // inner child.
        const Scope page = host_scope().child("game");
        return (inner ? page.child(inner) : page).id({label});
    }
};

// The picture gets what is left of the panel after the margins and the other blocks, up to 368.
// The MSU-1 case leaves 700 - 16 - 198 - 84 - 198 = 204, and the 300 panel leaves 300 - 16 - 282 =
// 2, too little to draw. For discs, 900 - 16 - 372 - 84 = 428 is cut to 368, while a 700 panel
// leaves 228.
TEST(GameFilesPage, PictureHeightFollowsThePanel) {
    struct Case {
        const char* name;
        const PlatformDescriptor* system;
        float panel;
        bool msu1_offer;
        float height;  // 0: no picture
    } cases[] = {
        // No desktop picker here, so the built-in browse row counts: 700 -
        // 2 x 8 - (198 + 84) leaves more than the largest picture.
        {"nothing optional", snes(), 700.0f, false, 368.0f},
        {"the MSU-1 offer takes room", snes(), 700.0f, true, 700.0f - 16.0f - 198.0f - 84.0f - 198.0f},
        {"too little room", snes(), 300.0f, false, 0.0f},
        {"the driver gave no height", snes(), 0.0f, false, 0.0f},
        // A disc without covers shows the box art in the gallery.
        {"disc system", psx(), 900.0f, false, 368.0f},
        {"disc system, less room", psx(), 700.0f, false, 700.0f - 16.0f - 372.0f - 84.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GamePage page;
        // Without either display variable the desktop picker counts as unavailable on every
        // machine. The row for the built-in browser then takes its share of the height, the 84 in
        // the sums above.
        EnvGuard display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
        // Texture 77 is 100 wide and 200 high. Scaled in proportion, its width is half its height,
        // which is what the width check below relies on.
        g_launcher_box_art = {77, 100, 200};
        g_launcher_panel_height = c.panel;
        page.ctx->descriptor = c.system;
        page.ctx->msu1_patch_offer = c.msu1_offer;
        page.driver.frame();
        page.driver.frame();  // the growing child has its height now
        const ImRect art = texture_bounds(77);
        // With no picture, texture_bounds gives the empty rectangle, so its height matches the 0
        // in the table without a special case.
        EXPECT_FLOAT_EQ(art.GetHeight(), c.height);
        if (c.height > 0.0f) {
            EXPECT_FLOAT_EQ(art.GetWidth(), c.height / 2.0f);
        }
    }
}

TEST(GameFilesPage, CartridgeVerdictAndDetails) {
    GamePage page;
    page.ctx->game_chosen = 1;
    // Verdict 3 is shown as "Wrong ROM" and verdict 1, set further down, as "ROM verified". The
    // note and the region are separate fields that the page shows only when they hold text.
    page.ctx->game_verdict = 3;
    page.ctx->region_text = "PAL";
    snprintf(page.ctx->game_file_label, sizeof page.ctx->game_file_label, "%s", "game.sfc");
    snprintf(page.ctx->game_verdict_note, sizeof page.ctx->game_verdict_note, "%s", "This is another dump.");
    std::string text = page.driver.frame();
    for (const char* piece : {"Wrong ROM", "This is another dump.", "Copy details", "Region", "PAL", "File", "game.sfc",
                              "Browse For ROM"})
        EXPECT_TRUE(has(text, piece)) << piece << " in " << text;

    // The second argument is the x position of the click. This button is narrow and sits at the
    // left, so the middle of the page, used for the wide browse buttons, would miss it.
    ASSERT_TRUE(page.driver.click_item(GamePage::child_item("Copy details"), 40.0f));
    // The copied details have to hold the verdict as well as the note, because the note alone
    // would not say what the page decided.
    const std::string copied = ImGui::GetClipboardText();
    EXPECT_TRUE(has(copied, "Wrong ROM")) << copied;
    EXPECT_TRUE(has(copied, "This is another dump.")) << copied;

    // No note, no region: neither the button nor the row.
    page.ctx->game_verdict = 1;
    page.ctx->game_verdict_note[0] = 0;
    page.ctx->region_text = "";
    text = page.driver.frame();
    EXPECT_TRUE(has(text, "ROM verified"));
    EXPECT_FALSE(has(text, "Copy details"));
    EXPECT_FALSE(has(text, "Region"));
}

// With several discs the button carries the chosen index plus one, so chosen 1 of 2 reads "Disc
// 2"; a single disc gets no number. The button and dialog title are listed separately because they
// differ: the second disc with SBI has " / SBI" on its button, but its title stays "Select Disc
// 2".
TEST(GameFilesPage, BrowseButtonNamesTheChosenDisc) {
    const LauncherDisc discs[] = {{0, nullptr, "/discs/one.cue"}, {0, nullptr, "/discs/two.cue"}};
    struct Case {
        const char* name;
        int disc_count, chosen;
        bool sbi;
        const char* button;
        const char* title;
    } cases[] = {
        {"one disc", 1, 0, false, "Browse For Disc", "--title=Select Disc"},
        {"one disc with SBI", 1, 0, true, "Browse For Disc / SBI", "--title=Select Disc / SBI"},
        {"second of two", 2, 1, false, "Browse For Disc 2", "--title=Select Disc 2"},
        {"second of two with SBI", 2, 1, true, "Browse For Disc 2 / SBI", "--title=Select Disc 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GamePage page;
        // The fake tool has to exist before the first frame, so that the page finds a desktop
        // picker and leaves "(built-in)" off the label. It also records the command lines it is
        // started with.
        FakeDialogTool tool;
        page.ctx->descriptor = psx();
        page.ctx->media_noun = "Disc";
        page.ctx->disc_list = discs;
        page.ctx->disc_count = c.disc_count;
        page.ctx->disc_chosen = c.chosen;
        // Having an sbi_attach callback at all is what adds " / SBI" to the button. The stub does
        // nothing but return 0.
        if (c.sbi) page.ctx->sbi_attach = [](const char*, const char*, char*, size_t, char*, size_t) { return 0; };
        const std::string text = page.driver.frame();
        EXPECT_TRUE(has(text, c.button)) << text;
        EXPECT_FALSE(has(text, "(built-in)")) << "the desktop picker works";
        ASSERT_TRUE(page.driver.click_item(GamePage::child_item(c.button), PageDriver::kWidth / 2.0f));
        auto runs = tool.runs();
        // The size checks are ASSERTs because the lines after them index into the recorded run;
        // going on after a failure would read past the end. Entry 1 of the run holds the title
        // argument.
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_GE(runs[0].size(), 2u);
        EXPECT_EQ(runs[0][1], c.title);
    }
}

TEST(GameFilesPage, ALockedDiscHasNoBrowseButton) {
    GamePage page;
    page.ctx->descriptor = psx();
    page.ctx->media_noun = "Disc";
    // The lock replaces the browse button with a sentence, so the test looks for the common start
    // "Browse For" and catches each variant of the label.
    page.ctx->disc_locked = 1;
    page.ctx->game_chosen = 1;
    const std::string text = page.driver.frame();
    EXPECT_TRUE(has(text, "This disc was chosen before the game started. To change it, quit and start again."));
    EXPECT_FALSE(has(text, "Browse For"));
}

TEST(GameFilesPage, BuiltInBrowserWhenTheDesktopPickerIsMissingOrFailed) {
    {
        GamePage page;
        // A PATH that holds only an empty directory hides zenity and kdialog even on a desktop
        // where they are installed. The guard is declared after the directory, so PATH is restored
        // before the directory goes away.
        TempDir empty_path;
        EnvGuard path("PATH", empty_path.path.c_str());
        EnvGuard display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
        const std::string text = page.driver.frame();
        EXPECT_TRUE(has(text, "No desktop file picker (zenity/kdialog) found.")) << text;
        ASSERT_TRUE(page.driver.click_item(GamePage::child_item("Browse For ROM (built-in)"), PageDriver::kWidth / 2));
        EXPECT_TRUE(g_launcher_browser.open);
        EXPECT_STREQ(g_launcher_browser.title, "Select ROM");
        // The browser's state is global and would stay open for the next block and later tests, so
        // it is closed here.
        launcher_browser_cancel();
    }
    {
        GamePage page;
        FakeDialogTool tool;
        // The first frame shows that the picker is found. What changes the next frame is then the
        // failure flag alone, and the message says "could not run" instead of "found".
        EXPECT_FALSE(has(page.driver.frame(), "(built-in)"));
        g_launcher_native_dialog_failed = true;
        const std::string text = page.driver.frame();
        EXPECT_TRUE(has(text, "The desktop file picker could not run.")) << text;
        EXPECT_TRUE(has(text, "Browse For ROM (built-in)")) << text;
    }
}

TEST(GameFilesPage, NoticesAndTheMsu1Offer) {
    GamePage page;
    FakeDialogTool tool;
    page.ctx->bios_offer = 1;
    page.ctx->bios_name = "SCPH-1001";
    snprintf(page.ctx->bios_state.status, sizeof page.ctx->bios_state.status, "%s", "No BIOS file chosen.");
    snprintf(page.ctx->game_notice, sizeof page.ctx->game_notice, "%s", "Select a supported disc first.");
    page.ctx->msu1_patch_offer = 1;
    std::string text = page.driver.frame();
    // The first frame lets the growing child take its height, as in the picture height test. Its
    // text is dropped and only the second frame is checked.
    text = page.driver.frame();
    for (const char* piece : {"SCPH-1001 required", "No BIOS file chosen.", "Select it in Settings > System.",
                              "Select a supported disc first.", "MSU-1 patch available",
                              "An MSU-1 patch exists for this game.", "Patch ROM", "Skip (Play Unpatched)"})
        EXPECT_TRUE(has(text, piece)) << piece << " in " << text;

    // The skip button sits in the offer's own child.
    const ImGuiID skip = GamePage::child_item("Skip (Play Unpatched)", "msu1_patch_block");
    ASSERT_TRUE(page.driver.click_item(skip, PageDriver::kWidth / 2.0f));
    // Skipping withdraws the offer and also marks it as dealt with, and the block is gone from the
    // next frame on.
    EXPECT_FALSE(page.ctx->msu1_patch_offer);
    EXPECT_TRUE(page.ctx->msu1_patch_done);
    EXPECT_FALSE(has(page.driver.frame(), "MSU-1 patch available"));
}

// States 1, 2 and 3 have their own texts; 0 and an unknown value such as 9 both read "Disc not
// recognized". SBI state 2 shows "OK", 1 "Missing" and 0 "N/A". The last case keeps the good
// values 1 and 2 but has no disc chosen, which must win over them. The line break after "Disc
// verified" keeps that piece from also matching "Disc verified (warnings)".
TEST(DiscSelection, StatusTextsAndChecklist) {
    struct Case {
        const char* name;
        bool chosen;
        int state;
        int sbi;
        std::vector<const char*> shown;
    } cases[] = {
        {"verified", true, 1, 2, {"Disc verified\n", "SLUS-00594", "NTSC-U", "OK"}},
        {"warnings", true, 2, 1, {"Disc verified (warnings)", "Missing"}},
        {"failed", true, 3, 0, {"Disc verification failed", "N/A"}},
        {"not recognised", true, 0, 0, {"Disc not recognized"}},
        {"another state", true, 9, 0, {"Disc not recognized"}},
        {"no disc", false, 1, 2, {"No disc selected", "\xE2\x80\x94"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageDriver driver;
        auto ctx = make_context();
        ctx->descriptor = psx();
        ctx->game_chosen = c.chosen;
        ctx->disc_check.disc_state = c.state;
        ctx->disc_check.sbi_state = c.sbi;
        ctx->disc_check.iso_header_ok = 1;
        choose_serial(ctx.get(), "SLUS-00594");
        snprintf(ctx->disc_check.region, sizeof ctx->disc_check.region, "%s", "NTSC-U");
        driver.draw = [&](const LauncherStyle* style) { launcher_page_disc_selection(ctx.get(), style, 400.0f); };
        const std::string text = driver.frame();
        for (const char* piece : c.shown) EXPECT_TRUE(has(text, piece)) << piece << " in " << text;
        // The four rows are there in every case, even without a disc. Tracks is left out because
        // this test sets no track_count.
        for (const char* row : {"Serial", "Region", "ISO header", "SBI File"}) EXPECT_TRUE(has(text, row));
        EXPECT_FALSE(has(text, "Tracks"));
    }
}

TEST(DiscSelection, ChooserAndTracks) {
    const LauncherDisc discs[] = {{0, "Disc A", "/discs/a.cue"}, {0, "Disc B", "/discs/b.cue"}};
    PageDriver driver;
    auto ctx = make_context();
    ctx->descriptor = psx();
    ctx->disc_list = discs;
    ctx->disc_count = 2;
    ctx->game_chosen = 1;
    ctx->netplay_offer = 1;
    ctx->disc_check.track_count = 3;
    snprintf(ctx->disc_check.track_note, sizeof ctx->disc_check.track_note, "%s", "Track 2 does not match.");
    driver.draw = [&](const LauncherStyle* style) { launcher_page_disc_selection(ctx.get(), style, 400.0f); };
    std::string text = driver.frame();
    for (const char* piece : {"Disc Selection", "Disc A", "Tracks", "3", "Track 2 does not match."})
        EXPECT_TRUE(has(text, piece)) << piece << " in " << text;

    // Choosing the other disc hands its path to the game-file selection.
    ASSERT_TRUE(driver.click_item(PageDriver::page_id({"##disc_selection"}), 200.0f));
    // The first click only opens the combo. Its rows live in the popup's own window, so their ids
    // come from combo_row_id with the row's index and label instead of page_id.
    ASSERT_TRUE(driver.click_item(PageDriver::combo_row_id(1, "Disc B"), 200.0f));
    EXPECT_EQ(ctx->disc_chosen, 1);
    EXPECT_STREQ(ctx->game_path, "/discs/b.cue");

    // Two changes are checked in one frame: the lock hides the chooser, and tracks_ok hides the
    // note although track_note still holds its text.
    ctx->disc_locked = 1;
    ctx->disc_check.tracks_ok = 1;
    text = driver.frame();
    EXPECT_FALSE(has(text, "Disc Selection"));
    EXPECT_FALSE(has(text, "Track 2 does not match.")) << "the note shows only while the tracks fail";
}

TEST(CoverGallery, PlaceholderWithoutReadableCovers) {
    FakeTextures fake;
    TempDir root;
    // The folder name and the chosen serial are the same string, with a space in it, and the
    // folder does contain a front.png. The page must still show the placeholder, and the load
    // count of 0 shows that the file was not handed to the texture loader.
    put_covers(root, "SLUS 00594", {{"front.png", "10 10"}});
    PageDriver driver;
    auto ctx = make_context();
    ctx->artwork_root = root.path.c_str();
    choose_serial(ctx.get(), "SLUS 00594");
    ImGui::GetStyle().AntiAliasedFill = false;
    driver.draw = [&](const LauncherStyle*) { launcher_page_cover_gallery(ctx.get(), 200.0f, 300.0f); };
    EXPECT_TRUE(has(driver.frame(), "No readable cover images in this folder."));
    EXPECT_EQ(fake.loads, 0);

    // The driver's box art stands in for missing covers.
    g_launcher_box_art = {55, 10, 10};
    EXPECT_FALSE(has(driver.frame(), "No readable cover images"));
    // The art is square, so in an area 200 high and 300 wide the height is the limit and the
    // picture fills all 200.
    EXPECT_FLOAT_EQ(texture_bounds(55).GetHeight(), 200.0f);
    // No GamePage is used here, so its destructor does not clear the global. The checks above are
    // EXPECTs, which let the test reach this line even when they fail.
    g_launcher_box_art = {0, 0, 0};
}

TEST(CoverGallery, ArrowsStepAndWrapAndAClickEnlarges) {
    FakeTextures fake;
    TempDir root;
    put_covers(root, "SLUS-1", {{"front.png", "10 10"}, {"back.png", "10 20"}, {"disc.png", "20 20"}});
    PageDriver driver;
    auto ctx = make_context();
    ctx->artwork_root = root.path.c_str();
    choose_serial(ctx.get(), "SLUS-1");
    driver.draw = [&](const LauncherStyle*) { launcher_page_cover_gallery(ctx.get(), 200.0f, 300.0f); };
    EXPECT_TRUE(has(driver.frame(), "1 / 3"));
    const float frame = ImGui::GetFrameHeight();
    // The page's content starts 8 pixels in. Each arrow is one frame height wide, at either end of
    // the 300 pixel gallery, so these are the middles of the two buttons.
    const float left = 8.0f + frame / 2.0f, right = 8.0f + 300.0f - frame / 2.0f;
    // Stepping back from 1 wraps to 3. The two steps forward below go from 3 to 1 and then to 2,
    // which covers the wrap in both directions.
    ASSERT_TRUE(driver.click_item(PageDriver::page_id({"##cover_previous"}), left));
    EXPECT_TRUE(has(driver.frame(), "3 / 3"));
    ASSERT_TRUE(driver.click_item(PageDriver::page_id({"##cover_next"}), right));
    ASSERT_TRUE(driver.click_item(PageDriver::page_id({"##cover_next"}), right));
    EXPECT_TRUE(has(driver.frame(), "2 / 3"));
    EXPECT_EQ(fake.loads, 3) << "covers load once, not per frame";

    ASSERT_TRUE(driver.click_item(PageDriver::page_id({"##enlarge_cover"}), 8.0f + 150.0f));
    // The click is handled in one frame and the enlarged view is looked for after another, so that
    // its window has been submitted.
    driver.frame();
    EXPECT_TRUE(g_launcher_cover_cache.enlarged);
    // A window stays known by name after it was last shown. Active tells whether it was part of
    // the current frame, and the null check comes first because the window may not exist at all.
    EXPECT_TRUE(ImGui::FindWindowByName("Cover gallery") && ImGui::FindWindowByName("Cover gallery")->Active);
}

}  // namespace
