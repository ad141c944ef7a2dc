// The system panel's BIOS rows under a headless Dear ImGui context: what
// each system shows without a BIOS, the OpenBIOS and Clear buttons, the
// status of a refused or waiting BIOS, the FMV optimisation's gate, and the
// named-BIOS page with its status.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pages/launcher_save_pages.h"
#include "launcher/panels/pickers/launcher_browser.h"
#include "runtime/common/text.h"
#include "tests/panels/draw_colours.h"
#include "tests/panels/page_driver.h"
#include "tests/panels/panels_fixture.h"
#include "tests/panels/picker_test_support.h"

namespace {

// Draws the system page for one system through a PageDriver. A test changes ctx, runs a frame and
// checks the returned text, colours or tooltip. The draw callback captures this, so the object
// must stay where it was built.
struct SystemPage {
    PageDriver driver;
    std::unique_ptr<LauncherContext> ctx = make_context();
    explicit SystemPage(const char* system) {
        ctx->descriptor = system ? platform_descriptor_find(system) : nullptr;
        ctx->path_files_off = 1;
        // The two status colours are clearly different, so drew_colour can tell which one a status
        // line used.
        driver.style.ok_colour = {0.2f, 0.9f, 0.3f, 1.0f};
        driver.style.warn_colour = {0.95f, 0.3f, 0.1f, 1.0f};
        driver.draw = [this](const LauncherStyle* style) { launcher_page_system(ctx.get(), style); };
    }
    // Writes the path straight into the context without verifying it, so tests can name files that
    // do not exist.
    void set_bios(const char* path) { text_copy(ctx->bios_path, sizeof ctx->bios_path, path); }
    // Hovers the button in the column at x; true when the tooltip shows text.
    bool tooltip_on(const char* label, const char* text, float x = 90.0f) {
        ImVec2 at;
        if (!driver.locate(PageDriver::page_id({label}), x, &at)) return false;
        // The tooltip belongs to the hovered item, so a frame has to run with the mouse at that
        // position before the text is read.
        driver.frame(at);
        return PageDriver::tooltip_is(text);
    }
    // True when the button in the column at x is drawn disabled.
    bool disabled(const char* label, float x = 90.0f) {
        ImVec2 at;
        if (!driver.locate(PageDriver::page_id({label}), x, &at)) return false;
        driver.frame(at);
        // Dear ImGui sets this for the item hovered in the frame just drawn. A button that is not
        // found also gives false, so tests check the tooltip first to prove that it is there.
        return GImGui->HoveredIdDisabled;
    }
    // True means that the button was found and clicked, not that it acted: a disabled one gives
    // true as well. The effect has to be read from the context.
    bool click(const char* label, float x = 90.0f) { return driver.click_item(PageDriver::page_id({label}), x); }
};

TEST(SystemPage, WithoutABiosEachSystemShowsItsDefaultAndBrowseTitle) {
    // With no programs on PATH, Browse cannot start an outside file dialog and has to use the
    // built-in browser, whose title the test reads.
    EnvGuard path("PATH", "/nonexistent");
    // gba is the exception. Both snes and a missing descriptor share the value and title of psx.
    struct Case {
        const char* system;
        const char* value;
        const char* title;
    } cases[] = {
        {"psx", "OpenBIOS", "Select BIOS file"},
        {"gba", "Retail GBA BIOS required", "Select Game Boy Advance BIOS (gba_bios.bin)"},
        {"snes", "OpenBIOS", "Select BIOS file"},
        {nullptr, "OpenBIOS", "Select BIOS file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system ? c.system : "no descriptor");
        SystemPage page(c.system);
        std::string text = page.driver.frame();
        EXPECT_TRUE(has(text, c.value)) << text;
        EXPECT_FALSE(has(text, "Clear")) << "nothing to clear";
        // The browser state is global, so it is reset before each click. Otherwise a title left by
        // the previous case could satisfy the check.
        g_launcher_browser = LauncherBrowserState();
        ASSERT_TRUE(page.click("Browse", PageDriver::right_column()));
        EXPECT_STREQ(g_launcher_browser.title, c.title);
    }
    // Leaves no open browser behind for the tests that follow.
    g_launcher_browser = LauncherBrowserState();
}

TEST(SystemPage, UseOpenBiosIsDisabledUntilABiosIsChosen) {
    SystemPage page("psx");
    EXPECT_TRUE(has(page.driver.frame(), "Use OpenBIOS"));
    EXPECT_TRUE(page.tooltip_on("Use OpenBIOS", "OpenBIOS is already selected."));
    EXPECT_TRUE(page.disabled("Use OpenBIOS"));
    ASSERT_TRUE(page.click("Use OpenBIOS"));
    EXPECT_STREQ(page.ctx->bios_path, "");

    // A chosen path changes three things at once: the row shows it, the button becomes active and
    // the tooltip describes the switch. The click empties bios_path, and that alone brings the
    // OpenBIOS row back.
    page.set_bios("/bios/scph1001.bin");
    EXPECT_TRUE(has(page.driver.frame(), "/bios/scph1001.bin"));
    EXPECT_TRUE(page.tooltip_on("Use OpenBIOS", "Switch to bundled OpenBIOS (no rebuild)."));
    EXPECT_FALSE(page.disabled("Use OpenBIOS"));
    ASSERT_TRUE(page.click("Use OpenBIOS"));
    EXPECT_STREQ(page.ctx->bios_path, "") << "back to OpenBIOS";
    EXPECT_TRUE(has(page.driver.frame(), "OpenBIOS"));
}

TEST(SystemPage, ClearGoesBackToTheBundledBios) {
    // Both systems have a Clear button where psx has Use OpenBIOS. The tooltips differ because gba
    // has no bundled BIOS to return to, so clearing leaves it unable to launch.
    struct Case {
        const char* system;
        const char* tooltip;
    } cases[] = {
        {"gba", "Remove this selection. A retail GBA BIOS is required before the game can launch."},
        {"snes", "Stop using this BIOS and go back to the one included with this build."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        SystemPage page(c.system);
        page.set_bios("/bios/gba_bios.bin");
        EXPECT_FALSE(has(page.driver.frame(), "Use OpenBIOS"));
        EXPECT_TRUE(page.tooltip_on("Clear", c.tooltip));
        ASSERT_TRUE(page.click("Clear"));
        EXPECT_STREQ(page.ctx->bios_path, "");
    }
}

// The host's verdict on every file but the empty path (OpenBIOS, usable).
BiosCheckResult g_page_verdict;
// Has the signature of the host's bios_check callback. The verdict is read at the time of the
// call, so a test fills g_page_verdict before it verifies a path. The result is reset first, so
// the empty path comes back usable with no message and no rebuild flag.
int page_bios_check(const char* path, BiosCheckResult* out) {
    *out = BiosCheckResult{};
    if (path[0]) *out = g_page_verdict;
    else out->usable = 1;
    return 1;
}

TEST(SystemPage, ARefusedOrWaitingBiosSaysSoUnderTheValue) {
    const char* const kNotCompiled =
        "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).";
    // An unusable file gives the general refusal unless the host sends a message, which is then
    // shown as it stands. A usable file that needs a rebuild gets a notice instead of a refusal.
    // In each case the row keeps the system's default value, because the picked file was not
    // taken.
    struct Case {
        const char* system;
        int usable, needs_rebuild;
        const char* message;
        const char* value;   // still shown in the row
        const char* status;  // drawn under it
        bool rejected;
    } cases[] = {
        {"psx", 0, 0, "", "OpenBIOS", "That file is not a usable BIOS.", true},
        {"gba", 0, 0, "", "Retail GBA BIOS required", "That file is not a usable BIOS.", true},
        {"gba", 0, 0, "Bad checksum (not a GBA BIOS).", "Retail GBA BIOS required", "Bad checksum (not a GBA BIOS).",
         true},
        {"psx", 1, 1, "", "OpenBIOS", kNotCompiled, false},
        // No OpenBIOS runs a gba game: the notice offers none.
        {"gba", 1, 1, "", "Retail GBA BIOS required",
         "This retail BIOS is not compiled into the current build. Generate & rebuild to add it.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system) + ": " + c.status);
        SystemPage page(c.system);
        page.ctx->bios_offer = 1;
        page.ctx->bios_check = page_bios_check;
        // The verdict is global, so it is cleared before the fields of this case are filled in.
        g_page_verdict = BiosCheckResult{};
        g_page_verdict.usable = c.usable;
        g_page_verdict.needs_rebuild = c.needs_rebuild;
        text_copy(g_page_verdict.message, sizeof g_page_verdict.message, c.message);
        // Runs the same check a picked file goes through. The path need not exist, since
        // page_bios_check looks only at whether it is empty.
        launcher_bios_verify(page.ctx.get(), "/bios/picked.bin");
        // Checks the stored status before anything is drawn, so a failure here points at the
        // verification and a later one at the page.
        ASSERT_STREQ(page.ctx->bios_state.status, c.status);
        std::string text = page.driver.frame();
        EXPECT_TRUE(has(text, c.value)) << text;
        EXPECT_TRUE(has(text, c.status)) << text;
        // The warning colour is checked for refused files alone. A BIOS waiting for a rebuild is
        // usable and is not marked as rejected.
        if (c.rejected) {
            EXPECT_TRUE(drew_colour(page.driver.style.warn_colour));
        }
    }
    SystemPage page("psx");
    EXPECT_FALSE(drew_colour(page.driver.style.warn_colour)) << "no status, no line";
}

// Without a BIOS of the player's the page says only what holds for the
// system: OpenBIOS where the build bundles it, and for gba, which has none,
// that its retail BIOS is required, with no word in the ok colour.
TEST(SystemPage, WithoutABiosOnlyWhatHoldsForTheSystemIsShown) {
    struct Case {
        const char* system;
        bool host_check;     // the host's check takes the empty path, with no message
        const char* value;   // in the row
        const char* status;  // under it, in the ok colour; none: no line, and no OpenBIOS
    } cases[] = {
        {"psx", false, "OpenBIOS", "Using OpenBIOS."},
        {"snes", true, "OpenBIOS", "Using OpenBIOS."},
        {"gba", false, "Retail GBA BIOS required", nullptr},
        {"gba", true, "Retail GBA BIOS required", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system) + (c.host_check ? ", with the host's check" : ", without a check"));
        SystemPage page(c.system);
        page.ctx->bios_offer = 1;
        // Without a callback the launcher has to settle the status by itself. With it, the empty
        // path is reported usable, and even then gba must not claim to be using OpenBIOS.
        page.ctx->bios_check = c.host_check ? page_bios_check : nullptr;
        // Works out the status for the current path, which is empty here, and must run before the
        // frame that shows it.
        launcher_bios_refresh(page.ctx.get());
        std::string text = page.driver.frame();
        EXPECT_TRUE(has(text, c.value)) << text;
        if (c.status) {
            EXPECT_TRUE(has(text, c.status)) << text;
            EXPECT_TRUE(drew_colour(page.driver.style.ok_colour));
        } else {
            // Searches the text of the whole page, so a leftover button or notice that names
            // OpenBIOS would fail too.
            EXPECT_FALSE(has(text, "OpenBIOS")) << text;
            EXPECT_FALSE(drew_colour(page.driver.style.ok_colour));
            // Only the host's check may find one the player did not choose.
            if (!c.host_check) {
                EXPECT_TRUE(launcher_bios_missing(page.ctx.get()));
            }
        }
    }
}

// Something for pgo_job to point at. Having a job is what makes the FMV button appear, and the
// test reads the request flag rather than any result of the job.
void no_job() {}

TEST(SystemPage, FmvOptimisationWaitsForAGameAndNoRunningJob) {
    // Each of the first three rows breaks one condition: no game chosen, a size still shown as
    // "--", or a job already running. An unknown size gets the same tooltip as no game. The last
    // row meets the three conditions and is the one whose click sets the request.
    struct Case {
        const char* name;
        bool chosen;
        const char* size;
        int busy;
        const char* tooltip;
        bool requested;
    } cases[] = {
        {"no game", false, "700 MB", 0, "Select a disc image first.", false},
        {"size unknown", true, "--", 0, "Select a disc image first.", false},
        {"job running", true, "700 MB", 1, "A build job is already running.", false},
        {"ready", true, "700 MB", 0,
         "Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses existing generated C (no "
         "setup wizard).",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemPage page("psx");
        page.ctx->pgo_job = no_job;
        page.ctx->game_chosen = c.chosen;
        // The path is set even in the "no game" row, which shows that a path alone does not unlock
        // the button.
        text_copy(page.ctx->game_path, sizeof page.ctx->game_path, "/games/disc.cue");
        text_copy(page.ctx->game_size_text, sizeof page.ctx->game_size_text, c.size);
        page.ctx->busy = c.busy;
        EXPECT_TRUE(has(page.driver.frame(), "Train this PC on the intro FMV"));
        EXPECT_TRUE(page.tooltip_on("Optimize FMV Playback", c.tooltip));
        // The button must be disabled exactly when the click is expected to request nothing.
        EXPECT_EQ(page.disabled("Optimize FMV Playback"), !c.requested);
        ASSERT_TRUE(page.click("Optimize FMV Playback"));
        EXPECT_EQ(page.ctx->pgo_requested != 0, c.requested);
    }
    // A new page has no pgo_job, so the button is absent rather than disabled.
    SystemPage page("psx");
    EXPECT_FALSE(has(page.driver.frame(), "Optimize FMV Playback")) << "only with a job to run";
}

TEST(BiosPage, ValueAndStatusFollowTheBiosState) {
    // With an empty path, ok chooses between "Found automatically" and "Not selected". When status
    // is empty the line is built from the BIOS name, as "SCPH-1001 OK" or "SCPH-1001 required".
    // The last row sets both ok and rejected: the rejection wins, with its own text and the
    // warning colour.
    struct Case {
        const char* name;
        const char* path;
        int ok;
        int rejected;
        const char* status;
        const char* value;
        const char* shown_status;
        bool ok_colour;
    } cases[] = {
        {"found", "", 1, 0, "", "Found automatically", "SCPH-1001 OK", true},
        {"missing", "", 0, 0, "", "Not selected", "SCPH-1001 required", false},
        {"chosen", "/bios/scph1001.bin", 1, 0, "", "/bios/scph1001.bin", "SCPH-1001 OK", true},
        {"rejected", "/bios/scph1001.bin", 1, 1, "That file is not a usable BIOS.", "/bios/scph1001.bin",
         "That file is not a usable BIOS.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemPage page("psx");
        // Naming a BIOS makes launcher_page_system draw the named-BIOS page instead of the
        // OpenBIOS rows.
        page.ctx->bios_name = "SCPH-1001";
        page.set_bios(c.path);
        // The state is written directly, with no verification, so combinations such as ok together
        // with rejected can be staged.
        page.ctx->bios_state.ok = c.ok;
        page.ctx->bios_state.rejected = c.rejected;
        text_copy(page.ctx->bios_state.status, sizeof page.ctx->bios_state.status, c.status);
        std::string text = page.driver.frame();
        EXPECT_TRUE(has(text, c.value)) << text;
        EXPECT_TRUE(has(text, c.shown_status)) << text;
        EXPECT_FALSE(has(text, "Use OpenBIOS")) << "a named BIOS has its own page";
        // Clear depends on the path, not on ok: a BIOS that was found automatically leaves nothing
        // to clear.
        EXPECT_EQ(has(text, "Clear"), c.path[0] != 0) << text;
        const auto& s = page.driver.style;
        // Exactly one of the two colours may appear, so a status drawn in both or in neither
        // fails.
        EXPECT_EQ(drew_colour(s.ok_colour), c.ok_colour);
        EXPECT_EQ(drew_colour(s.warn_colour), !c.ok_colour);
    }
}

TEST(BiosPage, SelectAndClearGoThroughTheVerification) {
    EnvGuard path("PATH", "/nonexistent");
    SystemPage page("psx");
    page.ctx->bios_name = "SCPH-1001";
    g_launcher_browser = LauncherBrowserState();
    ASSERT_TRUE(page.click("Select BIOS...", PageDriver::right_column()));
    // The browser title is built from bios_name, unlike the fixed titles of the other system
    // pages.
    EXPECT_STREQ(g_launcher_browser.title, "Select SCPH-1001");
    g_launcher_browser = LauncherBrowserState();

    page.set_bios("/bios/scph1001.bin");
    // On this page Clear stands further left than the buttons tested above, so the column is given
    // as 40 instead of the default 90.
    EXPECT_TRUE(page.tooltip_on(
        "Clear", "Forget this file and look for SCPH-1001 automatically (beside the game, then in bios/).", 40.0f));
    ASSERT_TRUE(page.click("Clear", 40.0f));
    EXPECT_STREQ(page.ctx->bios_path, "");
}

}  // namespace
