// The save panel's pages under a headless Dear ImGui context: a memory card's
// blocks, name and fading, and the password and battery-save rows working
// on real files in a temporary folder.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/launcher_files.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pickers/launcher_browser.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"
#include "tests/panels/draw_colours.h"
#include "tests/panels/page_driver.h"
#include "tests/panels/panels_fixture.h"
#include "tests/panels/picker_test_support.h"

namespace {

// Colours no Dear ImGui default uses, so every vertex in them is the page's.
void distinct_colours(LauncherStyle* s) {
    s->accent_colour = {0.9f, 0.1f, 0.2f, 1.0f};
    s->muted_colour = {0.3f, 0.7f, 0.4f, 1.0f};
    s->free_colour = {0.1f, 0.2f, 0.8f, 1.0f};
    s->outline_colour = {0.6f, 0.6f, 0.1f, 1.0f};
    s->text_colour = {0.95f, 0.9f, 0.85f, 1.0f};
}

// The page under test with the driver that draws it. The draw lambda captures this, so a CardPage
// must stay where it was built and not be copied or moved. It reads slot anew on each frame, which
// lets a test set the slot after construction.
struct CardPage {
    PageDriver driver;
    std::unique_ptr<LauncherContext> ctx = make_context();
    int slot = 0;
    CardPage() {
        // The colours have to be in place before the first frame, because the checks below
        // recognise what was drawn by colour alone.
        distinct_colours(&driver.style);
        driver.draw = [this](const LauncherStyle* style) { launcher_page_memory_cards(ctx.get(), style, slot); };
    }
    // The cells filled in the accent colour, by index, read from the frame's vertices.
    std::set<int> used_cells() const {
        // The outlines mark where the blocks lie: the smallest x is the left edge of block 0, and
        // the y range separates the blocks from other items in the accent colour. The result
        // describes the last frame drawn, so a test calls frame() first.
        auto outline = vertices_in(driver.style.outline_colour);
        float x0 = 1e9f, top = 1e9f, bottom = -1e9f;
        for (const ColouredVertex& v : outline) {
            x0 = std::min(x0, v.pos.x);
            top = std::min(top, v.pos.y);
            bottom = std::max(bottom, v.pos.y);
        }
        std::set<int> cells;
        for (const ColouredVertex& v : vertices_in(driver.style.accent_colour)) {
            // Vertices with zero alpha are the soft outer fringe Dear ImGui adds to anti-aliased
            // shapes. They lie outside the cell, so they are left out.
            if (v.alpha == 0 || v.pos.y < top || v.pos.y > bottom) continue;  // the name is accent-coloured too
            // Cells are 18 wide with 4-pixel gaps in a 700-pixel window.
            const int i = (int)std::lround((v.pos.x - x0 - 9.0f) / 22.0f);
            // Subtracting half a cell makes both edges round to the same index. Cell 14 spans 308
            // to 326 from x0: (308 - 9) / 22 is 13.6 and (326 - 9) / 22 is 14.4, and both give 14.
            // Anything outside the fifteen blocks is dropped.
            if (i >= 0 && i < 15) cells.insert(i);
        }
        return cells;
    }
};

// Checks the count in the text and the cells in the geometry against each other. Without an
// inspect hook the page shows a fixed pattern for each slot; with a hook it shows the card's own
// mask, or no used blocks while there is no valid info.
TEST(MemoryCardPage, BlocksComeFromTheCardOrThePlaceholder) {
    struct Case {
        const char* name;
        int slot;
        bool inspect;
        int info_mask;  // < 0: no valid info
        const char* count;
        std::set<int> cells;
    } cases[] = {
        {"no inspection, slot 1", 0, false, -1, "3 / 15", {0, 2, 5}},
        {"no inspection, slot 2", 1, false, -1, "2 / 15", {0, 3}},
        {"inspected card", 0, true, 0x4003, "3 / 15", {0, 1, 14}},
        {"inspection pending", 1, true, -1, "0 / 15", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case, so that a mask or hook set by one case can't reach the next.
        CardPage page;
        page.slot = c.slot;
        page.ctx->memcard_enabled[c.slot] = 1;
        // Being set is what matters here: slot 2 without a hook shows "2 / 15", and the same slot
        // with one shows "0 / 15". The hook reports failure and fills nothing in, so the only
        // valid info is what the test writes below.
        if (c.inspect) page.ctx->memcard_inspect = [](const char*, MemcardInspect*) { return false; };
        if (c.info_mask >= 0) {
            page.ctx->memcard_info[c.slot].info_valid = 1;
            // Bit n of the mask stands for block n. 0x4003 has bits 0, 1 and 14 set, hence "3 /
            // 15" and cells 0, 1 and 14.
            page.ctx->memcard_info[c.slot].block_mask = (uint16_t)c.info_mask;
        }
        std::string text = page.driver.frame();
        EXPECT_TRUE(has(text, c.count)) << text;
        EXPECT_EQ(page.used_cells(), c.cells);
    }
}

TEST(MemoryCardPage, NameIsTheFileNameOrTheSlotsDefault) {
    CardPage page;
    page.slot = 1;
    text_copy(page.ctx->memcard_path[1], kLauncherPathBytes, "C:\\cards\\epsxe000.mcr");
    EXPECT_TRUE(has(page.driver.frame(), "epsxe000.mcr"));
    // Nothing follows the last slash, so the name falls back to the slot's default. Slots count
    // from 0 but are shown from 1, so slot 1 reads "Memory Card 2".
    text_copy(page.ctx->memcard_path[1], kLauncherPathBytes, "/cards/");
    EXPECT_TRUE(has(page.driver.frame(), "Memory Card 2")) << "a path without a file name";
}

// Draws the same card enabled and then disabled, and compares the vertices of the two frames
// colour by colour.
TEST(MemoryCardPage, DisabledCardFadesItsBlocksAndMutesItsName) {
    CardPage page;
    const LauncherStyle& s = page.driver.style;
    page.ctx->memcard_enabled[0] = 1;
    page.driver.frame();
    // Taken as copies before the second frame, since the enabled frame's vertices are needed again
    // at the end.
    const auto accent_on = vertices_in(s.accent_colour);
    // Other text on the page may be muted in both frames. This count is the baseline that gets
    // subtracted, so that only the name's own vertices remain.
    const int muted_on = count_alpha(vertices_in(s.muted_colour), 255);
    for (const LauncherColour* c : {&s.free_colour, &s.outline_colour}) {
        auto vs = vertices_in(*c);
        ASSERT_FALSE(vs.empty());
        // Zero alpha is allowed beside full alpha because of the anti-aliasing fringe. Any value
        // between the two would mean a faded card.
        EXPECT_EQ(count_alpha(vs, 255) + count_alpha(vs, 0), (int)vs.size()) << "an enabled card draws at full alpha";
    }

    page.ctx->memcard_enabled[0] = 0;
    page.driver.frame();
    const uint8_t faded = colour_byte(0.4f);
    // The accent colour joins this loop because the name no longer uses it. Only the used blocks
    // are left in it, and they must all be faded.
    for (const LauncherColour* c : {&s.free_colour, &s.outline_colour, &s.accent_colour}) {
        auto vs = vertices_in(*c);
        ASSERT_FALSE(vs.empty());
        EXPECT_EQ(count_alpha(vs, faded) + count_alpha(vs, 0), (int)vs.size()) << "blocks at 40 % alpha";
    }
    // The name moved from the accent colour (full alpha) to the muted one:
    // what the enabled card drew in the accent colour beyond its cells is
    // exactly what the muted colour gained, four vertices a glyph.
    const int name_vertices = count_alpha(vertices_in(s.muted_colour), 255) - muted_on;
    // The two spaces of the 13 characters produce no vertices, so 11 glyphs of four vertices give
    // 44.
    EXPECT_EQ(name_vertices, 4 * 11) << "\"Memory Card 1\" has 11 glyphs";
    EXPECT_EQ(count_alpha(accent_on, 255) - name_vertices, count_alpha(vertices_in(s.accent_colour), faded));
}

// An item under the page's slot scope.
ImGuiID slot_item(int slot, const char* label) { return host_scope().id({slot, label}); }

// Every item is looked up under the slot's own ID scope, because both cards carry the same labels
// and an ID without the slot would be ambiguous.
TEST(MemoryCardPage, EnabledSwitchAndButtonsReachTheStateAndPickers) {
    // With no dialog program to be found on PATH, the pickers fall back to the launcher's own
    // browser, whose state the test can read.
    EnvGuard path("PATH", "/nonexistent");
    CardPage page;
    page.slot = 1;
    ASSERT_TRUE(page.driver.click_item(slot_item(1, "Enabled"), 120.0f)) << "right of the picture";
    EXPECT_EQ(page.ctx->memcard_enabled[1], 1);
    EXPECT_EQ(page.ctx->memcard_enabled[0], 0);

    struct Button {
        const char* label;
        float x;
        int kind;
        const char* title;
    } buttons[] = {{"Browse", 100.0f, kLauncherPickOpen, "Select memory card image"},
                   {"New", 600.0f, kLauncherPickSave, "Create new memory card"}};
    for (const Button& b : buttons) {
        // Cleared before each click, so that a browser left open by the previous button can't
        // satisfy the checks.
        g_launcher_browser = LauncherBrowserState();
        ASSERT_TRUE(page.driver.click_item(slot_item(1, b.label), b.x)) << b.label;
        EXPECT_TRUE(g_launcher_browser.open) << b.label;
        EXPECT_EQ(g_launcher_browser.kind, b.kind) << b.label;
        EXPECT_STREQ(g_launcher_browser.title, b.title) << b.label;
    }
    // The browser state is global and would otherwise stay open, with its callback, after this
    // page is destroyed.
    g_launcher_browser = LauncherBrowserState();
}

// The save page on real files. The member order matters: dir must exist before the two paths are
// built from it. The context is given bare pointers into these strings, so a test that assigns a
// new path must also set the context's pointer again.
struct SavesPage {
    PageDriver driver;
    TempDir dir;
    std::unique_ptr<LauncherContext> ctx = make_context();
    std::string record_file = dir.file("related.sav");
    std::string battery_file = dir.file("game.srm");
    SavesPage() {
        ctx->password_save_file = record_file.c_str();
        ctx->battery_save_path = battery_file.c_str();
        driver.draw = [this](const LauncherStyle* style) { launcher_page_password_sram(ctx.get(), style); };
    }
    // The characters are only queued by the first call. The frame hands them to whichever field is
    // active, so the field must have been clicked before.
    void type(const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        driver.frame();
    }
    // Opens the edit field and types into it.
    void edit(const char* typed) {
        // ASSERT_TRUE returns from the function it stands in, which is why this helper returns
        // void. A failure here ends edit(), not the calling test.
        ASSERT_TRUE(driver.click_item(PageDriver::page_id({"Edit"}), PageDriver::right_column()));
        ASSERT_TRUE(driver.click_item(PageDriver::page_id({"##pwedit"}), 200.0f));
        type(typed);
        driver.click(ImVec2(300.0f, 1300.0f));  // the field lets go, so the buttons can be hovered
    }
};

TEST(PasswordRow, SaveWritesTheRecordAndCancelWritesNothing) {
    SavesPage page;
    std::string text = page.driver.frame();
    EXPECT_TRUE(has(text, "Password")) << text;
    EXPECT_TRUE(has(text, "(Not set)")) << text;

    page.edit("1234 5678 1234");
    ASSERT_TRUE(page.driver.click_item(PageDriver::page_id({"Cancel"}), PageDriver::right_column()));
    EXPECT_FALSE(os_file_exists(page.record_file.c_str())) << "Cancel writes nothing";
    EXPECT_STREQ(page.ctx->password_text, "");
    EXPECT_TRUE(has(page.driver.frame(), "(Not set)"));

    page.edit("1234 5678 1234");
    // While editing, Cancel takes the place at the right edge and Save sits to its left, hence the
    // 92 pixels.
    ASSERT_TRUE(page.driver.click_item(PageDriver::page_id({"Save"}), PageDriver::right_column() - 92.0f));
    EXPECT_EQ(file_bytes(page.record_file).size(), 2048u) << "a new save of the default size";
    // The digits were typed with spaces and come back with dashes, so this is the stored form and
    // not the text of the field.
    EXPECT_STREQ(page.ctx->password_text, "1234-5678-1234") << "read back from the file";
    text = page.driver.frame();
    EXPECT_TRUE(has(text, "1234-5678-1234")) << text;
    EXPECT_FALSE(has(text, "Save")) << "editing ended";

    // Edit starts from the stored password; a bad one leaves the record.
    page.edit("9");
    ASSERT_TRUE(page.driver.click_item(PageDriver::page_id({"Save"}), PageDriver::right_column() - 92.0f));
    // The text in memory is wiped first, so that the password compared below can only have come
    // from the file.
    page.ctx->password_text[0] = 0;
    launcher_password_read(page.ctx.get());
    EXPECT_STREQ(page.ctx->password_text, "1234-5678-1234");
}

TEST(PasswordRow, CaptionFallsBackInOrder) {
    struct Case {
        const char* caption;
        const char* alt;
        const char* shown;
    } cases[] = {{"Club code", "Other", "Club code"}, {"", "Other", "Other"}, {nullptr, nullptr, "Password"}};
    // Each case gets its own page and files. With both captions null the row uses its built-in
    // "Password".
    for (const Case& c : cases) {
        SavesPage page;
        page.ctx->password_caption = c.caption;
        page.ctx->password_caption_alt = c.alt;
        EXPECT_TRUE(has(page.driver.frame(), c.shown)) << c.shown;
    }
    SavesPage page;
    // The battery row needs its own offer, which this context doesn't set; the battery tests below
    // turn it on and remove the password file instead.
    page.ctx->password_save_file = nullptr;
    EXPECT_EQ(page.driver.frame(), "") << "no password file and no import offer: nothing";
}

TEST(BatterySaveRow, ImportKeepsTheOldSaveAndClearRemovesIt) {
    EnvGuard path("PATH", "/nonexistent");
    SavesPage page;
    page.ctx->password_save_file = nullptr;
    page.ctx->battery_import_offer = 1;
    std::string text = page.driver.frame();
    EXPECT_TRUE(has(text, "no save yet")) << text;
    // click_item succeeds once the item is found under the mouse, even a disabled one. The hovered
    // item's disabled flag is therefore checked separately, and the missing backup shows that the
    // click did nothing.
    ASSERT_TRUE(page.driver.click_item(PageDriver::page_id({"Clear"}), PageDriver::right_column()));
    EXPECT_TRUE(GImGui->HoveredIdDisabled) << "Clear is disabled without a save";
    EXPECT_FALSE(os_file_exists((page.battery_file + ".bak").c_str()));

    write_text(page.battery_file, "old save");
    write_text(page.dir.file("download.sav"), "new save");
    EXPECT_TRUE(has(page.driver.frame(), "game.srm"));
    g_launcher_browser = LauncherBrowserState();
    ASSERT_TRUE(page.driver.click_item(PageDriver::page_id({"Import"}), PageDriver::right_column() - 92.0f));
    ASSERT_TRUE(g_launcher_browser.open);
    EXPECT_STREQ(g_launcher_browser.title, "Import SRAM save");
    // The callback is moved out before the reset destroys it. Resetting also closes the browser,
    // so that it doesn't cover the row when Clear is clicked later.
    LauncherPickerDone done = std::move(g_launcher_browser.on_done);
    g_launcher_browser = LauncherBrowserState();
    // From here a warning would be shown: a stand-in records it.
    FakeDialogTool tool;
    // Calls the callback as the picker would with a chosen file. The import must first put the old
    // save aside as .bak and then copy the new one into place.
    done(page.dir.file("download.sav").c_str());
    EXPECT_EQ(read_text(page.battery_file), "new save");
    EXPECT_EQ(read_text(page.battery_file + ".bak"), "old save");

    // At this point .bak holds "old save" and the save itself holds "new save". Clear must not
    // overwrite that backup, so it moves on to the next free name, .bak1.
    ASSERT_TRUE(page.driver.click_item(PageDriver::page_id({"Clear"}), PageDriver::right_column()));
    EXPECT_FALSE(GImGui->HoveredIdDisabled);
    EXPECT_FALSE(os_file_exists(page.battery_file.c_str()));
    EXPECT_EQ(read_text(page.battery_file + ".bak1"), "new save") << "the first backup is kept";
    EXPECT_TRUE(has(page.driver.frame(), "no save yet"));
    EXPECT_EQ(tool.runs(), std::vector<std::vector<std::string>>())
        << "a warning after an import and a clear that worked";
}

TEST(BatterySaveRow, ASaveThatCannotBeClearedIsSaidAndKept) {
    SavesPage page;
    page.ctx->password_save_file = nullptr;
    page.ctx->battery_import_offer = 1;
    write_text(page.battery_file, "player's save");
    // On POSIX a rename needs a writable folder, not a writable file, so simply moving the save
    // aside would succeed here. The refusal has to come from looking at the file's own
    // permissions.
    chmod(page.battery_file.c_str(), 0444);  // the player's own read-only mark
    FakeDialogTool tool;
    ASSERT_TRUE(page.driver.click_item(PageDriver::page_id({"Clear"}), PageDriver::right_column()));
    EXPECT_EQ(read_text(page.battery_file), "player's save");
    EXPECT_FALSE(os_file_exists((page.battery_file + ".bak").c_str()));
    std::string warning;
    // Only runs started with --warning count, so a dialog of another kind can't supply the
    // expected words. Their arguments are joined, because the message may be in any of them.
    for (const auto& run : tool.runs())
        if (!run.empty() && run[0] == "--warning")
            for (const std::string& a : run) warning += a + "\n";
    EXPECT_NE(warning.find("could not be cleared"), std::string::npos) << warning;
    EXPECT_TRUE(has(page.driver.frame(), "game.srm")) << "the save is still there";
}

TEST(BatterySaveRow, ALongFileNameIsCutFromTheRight) {
    SavesPage page;
    page.ctx->password_save_file = nullptr;
    page.ctx->battery_import_offer = 1;
    // 208 characters: far too wide for the row, yet within the 255 bytes common file systems allow
    // for a name.
    const std::string name = std::string(200, 'n') + "_end.srm";
    page.battery_file = page.dir.file(name.c_str());
    // The assignment above may have moved the string's buffer, so the pointer taken in the
    // constructor can't be used any more.
    page.ctx->battery_save_path = page.battery_file.c_str();
    write_text(page.battery_file, "x");
    std::string text = page.driver.frame();
    // The three bytes are the UTF-8 form of the ellipsis character. The start of the name stays in
    // front of it, and the end, extension included, is gone.
    EXPECT_TRUE(has(text, "nnnn\xE2\x80\xA6")) << text;
    EXPECT_FALSE(has(text, "_end.srm")) << text;
}

}  // namespace
