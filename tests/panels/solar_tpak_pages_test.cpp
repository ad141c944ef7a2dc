// The solar sensor page and a player's Transfer Pak row under a headless
// Dear ImGui context: what each shows, its edit fields and buttons, and that
// removing a cartridge keeps the pak chosen.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pickers/launcher_browser.h"
#include "launcher/panels/state/launcher_state.h"
#include "runtime/common/text.h"
#include "tests/panels/page_driver.h"
#include "tests/panels/panels_fixture.h"
#include "tests/panels/picker_test_support.h"

namespace {

// Holds one headless page over its own context, with the solar offer set before the first frame.
// The draw callback captures this, so a SolarPage must stay at the address where it was built.
struct SolarPage {
    PageDriver driver;
    std::unique_ptr<LauncherContext> ctx = make_context();
    SolarPage() {
        ctx->solar_offer = 1;
        driver.draw = [this](const LauncherStyle* style) { launcher_page_solar_sensor(ctx.get(), style); };
    }
    // The x picks the column to look in. The result tells whether the click went through, so tests
    // assert it before relying on the new state.
    bool click(const char* id, float x) { return driver.click_item(PageDriver::page_id({id}), x); }
    // Dear ImGui hands queued characters to the active text field during a frame, so a field must
    // be clicked first and a frame run afterwards.
    void type(const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        driver.frame();
    }
    // One frame sees the key go down and a second sees it released, so a later press would count
    // as new.
    void press_enter() {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = ImGuiKey_Enter;  // no backend maps the keys
        io.KeysDown[ImGuiKey_Enter] = true;
        driver.frame();
        io.KeysDown[ImGuiKey_Enter] = false;
        driver.frame();
    }
    // The field lets go, so the buttons beside it can be hovered.
    void release_field() { driver.click(ImVec2(300.0f, 1300.0f)); }
};

TEST(SolarPage, EmptyFieldsShowTheirDefaults) {
    SolarPage page;
    std::string text = page.driver.frame();
    for (const char* piece :
         {"Light source", "Live \xE2\x9C\x93", "Fixed", "Postal code", "(not set \xE2\x80\x94 sensor stays dark)",
          "Country", "us", "Full sun", "900 W/m\xC2\xB2"}) {
        EXPECT_TRUE(has(text, piece)) << piece << " in " << text;
    }
    EXPECT_FALSE(has(text, "Level"));
    // The letters "us" could match anywhere in the page text, so the search starts at the Country
    // label and the hit must come before the Full sun row.
    const size_t country = text.find("Country");
    ASSERT_NE(country, std::string::npos);
    EXPECT_LT(text.find("us", country), text.find("Full sun")) << "the empty country reads \"us\": " << text;

    launcher_set_solar_postal_code(page.ctx.get(), "10115");
    launcher_set_solar_country(page.ctx.get(), "de");
    launcher_set_solar_full_sun(page.ctx.get(), 650);
    // The page reads the context while drawing, so the new values need another frame to appear in
    // the text.
    text = page.driver.frame();
    for (const char* piece : {"10115", "de", "650 W/m\xC2\xB2"}) EXPECT_TRUE(has(text, piece)) << piece;
    EXPECT_FALSE(has(text, "sensor stays dark"));
}

TEST(SolarPage, EditFieldsStoreOnEnterOrSaveAndKeepTheValueOnCancel) {
    SolarPage page;
    const float right = PageDriver::right_column();
    // The two rows show the same button words. Dear ImGui hides what follows "##" but hashes it,
    // so "Edit" and "Edit##cc" are separate buttons.
    ASSERT_TRUE(page.click("Edit", right));
    ASSERT_TRUE(page.click("##solarzip", 200.0f));
    page.type("SW1A 1AA");
    page.press_enter();
    EXPECT_STREQ(page.ctx->solar_postal_code, "SW1A 1AA");
    EXPECT_FALSE(has(page.driver.frame(), "Cancel")) << "Enter ended the edit";

    ASSERT_TRUE(page.click("Edit##cc", right));
    ASSERT_TRUE(page.click("##solarcc", 200.0f));
    page.type("gb");
    page.release_field();
    ASSERT_TRUE(page.click("Cancel##cc", right));
    EXPECT_STREQ(page.ctx->solar_country, "") << "Cancel keeps the old value";

    // The second edit has to start from the stored empty country. Had the cancelled draft
    // survived, typing again could give "gbgb" instead of "gb".
    ASSERT_TRUE(page.click("Edit##cc", right));
    ASSERT_TRUE(page.click("##solarcc", 200.0f));
    page.type("gb");
    page.release_field();
    // Save shares the row with Cancel and is looked for 86 pixels to its left.
    ASSERT_TRUE(page.click("Save##cc", right - 86.0f));
    EXPECT_STREQ(page.ctx->solar_country, "gb");
    EXPECT_STREQ(page.ctx->solar_postal_code, "SW1A 1AA");
}

TEST(SolarPage, FixedHoldsALevelAndHidesTheLocation) {
    SolarPage page;
    const float fixed_x = PageDriver::right_column() - 48.0f;
    ImVec2 at;
    // With "###" Dear ImGui builds the id from that part on, so the button is found whether or not
    // its label carries the check mark.
    ASSERT_TRUE(page.driver.locate(PageDriver::page_id({"###solar_fixed"}), fixed_x, &at));
    // The tooltip belongs to a hovered button, so a frame runs with the mouse resting there before
    // the click changes the mode.
    page.driver.frame(at);
    EXPECT_TRUE(PageDriver::tooltip_is("Hold a chosen level. Makes no network request."));
    page.driver.click(at);
    EXPECT_EQ(page.ctx->solar_fixed, 1);
    page.ctx->solar_level = 5;
    std::string text = page.driver.frame();
    for (const char* piece : {"Live", "Fixed \xE2\x9C\x93", "Level", "5 / 8"}) EXPECT_TRUE(has(text, piece)) << piece;
    // The bare word "Live" is still shown above, so looking for it together with its mark proves
    // that the mark moved to Fixed.
    for (const char* piece : {"Live \xE2\x9C\x93", "Postal code", "Country", "Full sun"})
        EXPECT_FALSE(has(text, piece)) << piece;

    ASSERT_TRUE(page.driver.locate(PageDriver::page_id({"###solar_live"}), fixed_x - 104.0f, &at));
    page.driver.frame(at);
    EXPECT_TRUE(PageDriver::tooltip_is("Read the current sunlight where you are."));
    page.driver.click(at);
    EXPECT_EQ(page.ctx->solar_fixed, 0);
}

// Draws the cartridge row for player index 1, leaving index 0 free to show that another player is
// unaffected. Its draw callback captures this too, so the object must not move.
struct PakRow {
    PageDriver driver;
    std::unique_ptr<LauncherContext> ctx = make_context();
    PakRow() {
        ctx->descriptor = platform_descriptor_find("n64");
        ctx->host_max_players = 4;
        ctx->player_cap = 4;
        ctx->pak_offer = 1;
        driver.draw = [this](const LauncherStyle* style) { launcher_tpak_pick_cartridge(ctx.get(), style, 1); };
    }
    // Clearing the info makes the cartridge count as unread, so a title from an earlier path
    // cannot stay on the row.
    void set_cart(const char* path) {
        text_copy(ctx->pak_cart_path[1], kLauncherPathBytes, path);
        ctx->pak_info[1] = {};
    }
    // Stands in for a cartridge header that was read. Call it after set_cart, which would wipe
    // these fields again.
    void set_info(const char* title, const char* save, const char* id) {
        ctx->pak_info[1].valid = 1;
        text_copy(ctx->pak_info[1].info.title, sizeof ctx->pak_info[1].info.title, title);
        text_copy(ctx->pak_info[1].info.save_description, sizeof ctx->pak_info[1].info.save_description, save);
        text_copy(ctx->pak_info[1].info.id, sizeof ctx->pak_info[1].info.id, id);
    }
    bool click(const char* id, float x = 200.0f) { return driver.click_item(PageDriver::page_id({id}), x); }
};

TEST(TransferPakRow, ShowsTheCartridgeItsSaveAndTheRightButtons) {
    // The hidden pieces matter as much as the shown ones: an unread cartridge goes by its file
    // name, an identified one by its title, and an empty id must drop the "ID " part altogether.
    struct Case {
        const char* name;
        const char* cart;
        bool info;
        const char* id;
        std::vector<const char*> shown, hidden;
    } cases[] = {
        {"no cartridge",
         "",
         false,
         "",
         {"Empty", "No cartridge", "Insert cartridge..."},
         {"Remove", "Battery save", "Change cartridge..."}},
        {"unread cartridge",
         "/carts/red.gb",
         false,
         "",
         {"red.gb", "No save data", "Change cartridge...", "Remove", "Battery save", "Default (runtime chooses)",
          "Browse save...", "Use default"},
         {"Empty", "Insert"}},
        {"identified cartridge",
         "/carts/red.gb",
         true,
         "ABCD",
         {"POKEMON RED", "Save 32 KiB  \xC2\xB7  ID ABCD"},
         {"red.gb", "No save data"}},
        {"identified, no id", "/carts/red.gb", true, "", {"POKEMON RED", "Save 32 KiB"}, {"ID "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PakRow row;
        row.set_cart(c.cart);
        if (c.info) row.set_info("POKEMON RED", "Save 32 KiB", c.id);
        std::string text = row.driver.frame();
        for (const char* piece : c.shown) EXPECT_TRUE(has(text, piece)) << piece << " in " << text;
        for (const char* piece : c.hidden) EXPECT_FALSE(has(text, piece)) << piece << " in " << text;
    }
}

TEST(TransferPakRow, RemovingTheCartridgeKeepsThePakChosen) {
    // The pak kind is 1 before the click with either override value, so both starting points must
    // still give 1 once the cartridge path is empty.
    for (int override_value : {1, 0}) {
        SCOPED_TRACE(override_value);
        PakRow row;
        row.set_cart("/carts/red.gb");
        text_copy(row.ctx->pak_save_path[1], kLauncherPathBytes, "/saves/red.srm");
        row.ctx->pak_override[1] = override_value;
        ASSERT_EQ(launcher_pak_kind(row.ctx.get(), 1), 1);
        ASSERT_TRUE(row.click("Remove"));
        EXPECT_STREQ(row.ctx->pak_cart_path[1], "");
        // The save path goes with the cartridge, so a cartridge inserted later does not inherit
        // red.srm.
        EXPECT_STREQ(row.ctx->pak_save_path[1], "");
        EXPECT_EQ(launcher_pak_kind(row.ctx.get(), 1), 1) << "the Transfer Pak stays chosen";
        EXPECT_TRUE(has(row.driver.frame(), "Insert cartridge..."));
        EXPECT_EQ(launcher_pak_kind(row.ctx.get(), 0), 0) << "other players are untouched";
    }
}

TEST(TransferPakRow, ButtonsOpenTheirPickersAndUseDefaultEmptiesTheSave) {
    // Programs looked up by name cannot be found on this PATH, so the request is expected in the
    // launcher's own browser state, which the test can read.
    EnvGuard path("PATH", "/nonexistent");
    PakRow row;
    // The browser state is a global shared by the tests in this process, so it starts empty here.
    g_launcher_browser = LauncherBrowserState();
    ASSERT_TRUE(row.click("###tpak_cart"));
    EXPECT_STREQ(g_launcher_browser.title, "Select Game Boy cartridge");
    // The callback is moved out before the reset, which would otherwise destroy it. Calling it by
    // hand then plays the part of a user choosing a file.
    LauncherPickerDone done = std::move(g_launcher_browser.on_done);
    g_launcher_browser = LauncherBrowserState();
    done("/carts/blue.gbc");
    EXPECT_STREQ(row.ctx->pak_cart_path[1], "/carts/blue.gbc");

    text_copy(row.ctx->pak_save_path[1], kLauncherPathBytes, "/saves/blue.srm");
    EXPECT_TRUE(has(row.driver.frame(), "blue.srm"));
    ASSERT_TRUE(row.click("Browse save...", 100.0f));
    EXPECT_STREQ(g_launcher_browser.title, "Select battery save");
    // Dropping this request unanswered leaves blue.srm in place, so the next click has a path to
    // clear.
    g_launcher_browser = LauncherBrowserState();
    ASSERT_TRUE(row.click("Use default", 300.0f));
    EXPECT_STREQ(row.ctx->pak_save_path[1], "");
    EXPECT_TRUE(has(row.driver.frame(), "Default (runtime chooses)"));
}

}  // namespace
