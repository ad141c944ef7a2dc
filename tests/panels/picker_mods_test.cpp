// The completions of a mod feature's resource pickers, chained the way the
// quick-mods card walks a feature's missing resources, through the
// in-launcher browser (no desktop dialog here).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pickers/launcher_browser.h"
#include "launcher/panels/pickers/launcher_pickers.h"
#include "modding/mod_provider.h"
#include "runtime/common/os.h"
#include "tests/panels/picker_test_support.h"

namespace {

// Stands behind the provider's function slots and keeps what the launcher stores, so a test can
// see which resource got which path.
struct FakeMods {
    std::map<std::string, std::string> stored;  // "package/feature/resource" -> path
    std::string refuse_path;                    // set_path fails for this path
    std::string error;
};
// The walk below is passed on as a continuation with a fixed parameter list that has no place for
// the fake, so it finds it here.
FakeMods* g_fake = nullptr;

int32_t fake_set_path(void* context, const char* package, const char* feature, const char* resource,
                      const char* path) {
    FakeMods* fake = (FakeMods*)context;
    // Compares the text, not the pointers. Returning 0 reports a refusal, and nothing has been
    // stored by then.
    if (path == fake->refuse_path) return 0;
    fake->stored[std::string(package) + "/" + feature + "/" + resource] = path;
    return 1;
}

// The pointer refers to the fake's own string and holds until error is next changed.
const char* fake_error(void* context) { return ((FakeMods*)context)->error.c_str(); }

// The walk of the card, over two fixed resources: a file, then a folder.
struct Resource {
    const char* id;
    const char* label;
    int kind;
};
const Resource kResources[] = {{"rom", "Base ROM", kLauncherPickOpen}, {"music", "Music folder", kLauncherPickFolder}};

// Opens a picker for the first resource not yet stored and returns at once; the rest of the walk
// hangs on the completion, which gets this function to call again. With "rom" stored the loop
// skips to "music", and with both stored it opens nothing, which ends the walk.
void ask_from(LauncherContext* ctx, const char* package, const char* feature, int first) {
    for (int i = first; i < 2; i++) {
        const Resource& r = kResources[i];
        if (g_fake->stored.count(std::string(package) + "/" + feature + "/" + r.id)) continue;
        LauncherPickerRequest request;
        request.picker_kind = r.kind;
        request.dialog_title = r.label;
        request.on_done = launcher_mod_resource_done(ctx, package, feature, r.id, r.label,
                                                     launcher_mod_operation_next(ctx, package, feature, i, r.label,
                                                                                 ask_from));
        launcher_open_picker(ctx, std::move(request));
        return;
    }
}

class PickerMods : public testing::Test {
protected:
    FakeMods fake;
    ModProvider provider = {};
    LauncherContext ctx = {};
    TempDir dir;
    // With no dialog program to be found on PATH, each request falls back to the browser, which
    // the tests can drive directly.
    EnvGuard no_tools{"PATH", "/nonexistent"};
    void SetUp() override {
        g_fake = &fake;
        g_launcher_browser = LauncherBrowserState();
        provider.context = &fake;
        // Only the two slots these completions need are filled; the rest of the provider stays
        // zeroed.
        provider.provider_feature_resource_set_path = fake_set_path;
        provider.provider_error = fake_error;
        ctx.mod_provider = &provider;
        write_text(dir.file("base.sfc"), "x");
        ASSERT_TRUE(os_make_directory(dir.file("music").c_str()));
    }
    // The fake is a member of the fixture and goes away with it, so the global must not keep
    // pointing there.
    void TearDown() override { g_fake = nullptr; }
    // Sets the selection directly, without a listing. This suits file requests only, as a folder
    // request answers with the shown directory.
    void choose_file(const std::string& path) {
        std::snprintf(g_launcher_browser.selected_path, sizeof g_launcher_browser.selected_path, "%s", path.c_str());
        launcher_browser_confirm();
    }
};

TEST_F(PickerMods, EachStoredResourceAsksForTheNextUntilACancel) {
    ask_from(&ctx, "pkg", "hd", 0);
    ASSERT_TRUE(g_launcher_browser.open);
    EXPECT_STREQ(g_launcher_browser.title, "Base ROM");
    // One confirm does the whole step before it returns: the path is stored, the status text is
    // written and the next picker is armed.
    choose_file(dir.file("base.sfc"));
    EXPECT_EQ(fake.stored["pkg/hd/rom"], dir.file("base.sfc"));
    EXPECT_STREQ(ctx.mod_status_text, "Base ROM verified. Changes apply on PLAY.");
    ASSERT_TRUE(g_launcher_browser.open) << "the second resource is asked for at once";
    EXPECT_STREQ(g_launcher_browser.title, "Music folder");
    EXPECT_EQ(g_launcher_browser.kind, kLauncherPickFolder);
    // A cancel ends the walk without undoing anything: the ROM stored before stays stored.
    launcher_browser_cancel();
    EXPECT_FALSE(g_launcher_browser.open);
    EXPECT_STREQ(ctx.mod_status_text, "Music folder not selected. Select it under Files before PLAY.");
    EXPECT_EQ(fake.stored.count("pkg/hd/music"), 0u);

    ask_from(&ctx, "pkg", "hd", 0);  // the ROM is stored: only the folder is asked for
    EXPECT_STREQ(g_launcher_browser.title, "Music folder");
    // For a folder request the shown directory is the answer, so this is the field to set and not
    // selected_path.
    std::snprintf(g_launcher_browser.directory, sizeof g_launcher_browser.directory, "%s", dir.file("music").c_str());
    launcher_browser_confirm();
    EXPECT_EQ(fake.stored["pkg/hd/music"], dir.file("music"));
    EXPECT_STREQ(ctx.mod_status_text, "Music folder verified. Changes apply on PLAY.");
    EXPECT_FALSE(g_launcher_browser.open) << "nothing is left to ask for";
}

TEST_F(PickerMods, ARefusedPathShowsTheProvidersErrorAndStopsTheWalk) {
    fake.refuse_path = dir.file("base.sfc");
    // The second pass has an empty error, for which the status shows a general message in place of
    // a blank line.
    for (const char* error : {"This file does not match the mod's ROM.", ""}) {
        fake.error = error;
        // Nothing was stored in the first pass, so the walk starts at the ROM again in the second.
        ask_from(&ctx, "pkg", "hd", 0);
        choose_file(dir.file("base.sfc"));
        EXPECT_STREQ(ctx.mod_status_text, error[0] ? error : "The mod operation failed.");
        EXPECT_FALSE(g_launcher_browser.open) << "no further resource after a refusal";
        EXPECT_TRUE(fake.stored.empty());
    }
}

TEST_F(PickerMods, ACancelledResourceWritesNothingAndAnswersNone) {
    std::snprintf(ctx.mod_status_text, sizeof ctx.mod_status_text, "earlier note");
    std::vector<std::pair<bool, bool>> answers;  // (stored, had a path)
    // The completion is called directly, without any picker, and with a continuation that only
    // records. This separates what it does itself from what the walk adds: the "not selected" text
    // of a cancel does not come from here.
    LauncherPickerDone done = launcher_mod_resource_done(&ctx, "pkg", "hd", "rom", "Base ROM",
                                                         [&](bool stored, const char* path) {
                                                             answers.push_back({stored, path != nullptr});
                                                         });
    done(nullptr);
    EXPECT_STREQ(ctx.mod_status_text, "earlier note");
    // The same completion can be called again. The cancel gave {false, false}, and this stored
    // path gives {true, true}.
    done(dir.file("base.sfc").c_str());
    const std::vector<std::pair<bool, bool>> expected = {{false, false}, {true, true}};
    EXPECT_EQ(answers, expected);

    // Without a set-path slot nothing can be stored: a failure, never a success.
    provider.provider_feature_resource_set_path = nullptr;
    // An empty error makes the general failure text the expected one.
    fake.error.clear();
    done(dir.file("base.sfc").c_str());
    EXPECT_STREQ(ctx.mod_status_text, "The mod operation failed.");
    // The path is still handed on when storing fails, so a failure reads {false, true} and can be
    // told from a cancel, which is {false, false}.
    EXPECT_EQ(answers.back(), std::make_pair(false, true));
}

}  // namespace
