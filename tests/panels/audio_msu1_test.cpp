// The audio page's MSU-1 folder row: Browse opens the folder picker (here
// the in-launcher browser, no desktop dialog) and a chosen folder is stored.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pages/launcher_pages.h"
#include "launcher/panels/pickers/launcher_browser.h"
#include "launcher/panels/state/launcher_state.h"
#include "runtime/common/os.h"
#include "tests/panels/page_driver.h"
#include "tests/panels/picker_test_support.h"

namespace {

TEST(AudioPage, Msu1BrowseStoresTheChosenFolderAndACancelKeepsTheOld) {
    TempDir dir;
    ASSERT_TRUE(os_make_directory(dir.file("music").c_str()));
    // With no programs on PATH there is no desktop dialog tool to start, so the click has to end
    // in g_launcher_browser.
    EnvGuard no_tools("PATH", "/nonexistent");
    // The browser state is global. It is reset here and again at the end so that nothing passes
    // between tests.
    g_launcher_browser = LauncherBrowserState();
    auto ctx = std::make_unique<LauncherContext>();
    ctx->msu1_offer = 1;
    launcher_set_msu1_folder(ctx.get(), "/old/music");
    PageDriver driver;
    driver.draw = [&](const LauncherStyle* style) { launcher_page_audio(ctx.get(), style); };

    const ImGuiID browse = PageDriver::page_id({"Browse"});
    ASSERT_TRUE(driver.click_item(browse, PageDriver::right_column()));
    ASSERT_TRUE(g_launcher_browser.open);
    EXPECT_EQ(g_launcher_browser.kind, kLauncherPickFolder);
    EXPECT_STREQ(g_launcher_browser.title, "Select MSU-1 music folder");
    // The old folder must survive both the opening of the browser and the cancel; only a confirm
    // may replace it.
    launcher_browser_cancel();
    EXPECT_STREQ(ctx->msu1_folder, "/old/music");

    // The same item id opens the browser a second time, which shows that a cancel leaves the row
    // usable.
    ASSERT_TRUE(driver.click_item(browse, PageDriver::right_column()));
    ASSERT_TRUE(g_launcher_browser.open);
    // Setting the directory directly stands in for clicking through folders; confirm then stores
    // the directory the browser is in.
    std::snprintf(g_launcher_browser.directory, sizeof g_launcher_browser.directory, "%s", dir.file("music").c_str());
    launcher_browser_confirm();
    EXPECT_FALSE(g_launcher_browser.open);
    EXPECT_STREQ(ctx->msu1_folder, dir.file("music").c_str());
    g_launcher_browser = LauncherBrowserState();
}

}  // namespace
