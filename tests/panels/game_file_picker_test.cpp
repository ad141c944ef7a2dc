// The game-file picker: the request it builds (title, patterns, where it
// starts) and that a chosen file reaches the game-file selection, through the
// desktop's dialog or the launcher's own browser.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pages/launcher_game_page.h"
#include "launcher/panels/pickers/launcher_browser.h"
#include "tests/panels/panels_fixture.h"
#include "tests/panels/picker_test_support.h"

namespace {

// The start path is the chosen game when that is an existing file, else the file the hint names,
// else empty. Existence is not enough: a folder is refused in both places.
TEST(GameFilePicker, StartPath) {
    TempDir dir;
    const std::string game = dir.file("game.cue"), hint = dir.file("hint.cue");
    put_text(game, "FILE");
    put_text(hint, "FILE");
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    const std::string missing = dir.file("gone.cue"), folder = dir.file("folder");
    struct Case {
        const char* name;
        std::string game_path;
        const char* hint;  // none: unset
        std::string expected;
    } cases[] = {
        {"the chosen game", game, hint.c_str(), game},
        {"the chosen game, no hint", game, nullptr, game},
        {"a moved game falls back to the hint", missing, hint.c_str(), hint},
        {"no game, the hint", "", hint.c_str(), hint},
        {"a folder is no start file", folder, folder.c_str(), ""},
        {"a missing hint", "", missing.c_str(), ""},
        {"an empty hint", "", "", ""},
        {"nothing at all", "", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The guard is made anew for each case, so the variable holds that case's hint, and a null
        // hint leaves it unset.
        EnvGuard env("RECOMP_DISC_HINT", c.hint);
        auto ctx = make_context();
        snprintf(ctx->game_path, sizeof ctx->game_path, "%s", c.game_path.c_str());
        LauncherPickerRequest request;
        // A leftover value shows that default_path is written even when the answer is empty; a
        // picker that only set it on success would keep "stale".
        request.default_path = "stale";
        EXPECT_EQ(launcher_pick_game_file(&request, ctx.get(), nullptr, nullptr, 0, nullptr, 0), &request);
        EXPECT_EQ(request.default_path, c.expected);
    }
}

TEST(GameFilePicker, RequestFields) {
    EnvGuard env("RECOMP_DISC_HINT", nullptr);
    auto ctx = make_context();
    // The null entry is skipped, so a count of 3 yields two patterns.
    const char* patterns[] = {"*.cue", nullptr, "*.chd"};
    LauncherPickerRequest request;
    launcher_pick_game_file(&request, ctx.get(), "Select Disc 2", patterns, 3, "PlayStation disc", 5);
    EXPECT_EQ(request.picker_kind, kLauncherPickOpen);
    EXPECT_EQ(request.dialog_title, "Select Disc 2");
    EXPECT_EQ(request.patterns, (std::vector<std::string>{"*.cue", "*.chd"}));
    EXPECT_EQ(request.filter_label, "PlayStation disc");
    EXPECT_EQ(request.browser_option, 5);

    // The request still carries the fields of the call above, so the empty results prove that old
    // patterns and labels are cleared. The pattern list is null although its count is 2, and must
    // not be read.
    for (const char* title : {(const char*)nullptr, ""}) {
        launcher_pick_game_file(&request, ctx.get(), title, nullptr, 2, nullptr, 0);
        EXPECT_EQ(request.dialog_title, "Select game file");
        EXPECT_TRUE(request.patterns.empty());
        EXPECT_TRUE(request.filter_label.empty());
    }
    EXPECT_EQ(launcher_pick_game_file(nullptr, ctx.get(), nullptr, nullptr, 0, nullptr, 0), nullptr);
}

TEST(GameFilePicker, TheDialogsChoiceIsSelected) {
    EnvGuard env("RECOMP_DISC_HINT", nullptr);
    TempDir dir;
    const std::string game = dir.file("game.sfc");
    // The file needs real content because the selection goes on to measure and judge it.
    put_file(game, plain_bytes(1024, 3));
    auto ctx = make_context();
    const char* patterns[] = {"*.sfc"};
    {
        FakeDialogTool tool;
        tool.answer(game);
        launcher_pick_game_native(ctx.get(), nullptr, patterns, 1, "SNES ROM", 0);
        auto runs = tool.runs();
        ASSERT_EQ(runs.size(), 1u);
        // Every letter of the extension becomes a pair such as [sS], so that a case-sensitive
        // match still finds GAME.SFC.
        EXPECT_EQ(runs[0], (std::vector<std::string>{"--file-selection", "--title=Select game file",
                                                      "--file-filter=SNES ROM | *.[sS][fF][cC]"}));
    }
    EXPECT_TRUE(ctx->game_chosen);
    EXPECT_EQ(std::string(ctx->game_path), game);
    EXPECT_EQ(std::string(ctx->game_file_label), "game.sfc");
    EXPECT_NE(ctx->game_verdict, 0) << "the selection judged the file";

    // A cancel and a path too long for the context keep the choice.
    {
        FakeDialogTool tool;
        launcher_pick_game_native(ctx.get(), nullptr, patterns, 1, "SNES ROM", 0);
        // The path has kLauncherPathBytes + 5 characters, which cannot fit the context's field.
        tool.answer("/" + std::string(kLauncherPathBytes, 'g') + ".sfc");
        launcher_pick_game_native(ctx.get(), "Select ROM", patterns, 1, "SNES ROM", 0);
        auto runs = tool.runs();
        // The cancel makes one run and the long path two, the file dialog and then a warning, so
        // the warning is at index 2. It takes the title of the request it answers.
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[2][0], "--warning");
        EXPECT_EQ(runs[2][2], "--title=Select ROM");
    }
    EXPECT_EQ(std::string(ctx->game_path), game);
}

// With PATH set to an empty folder no dialog program can be found there, and neither display
// variable is set, so the native attempt fails and the launcher's own browser opens instead.
TEST(GameFilePicker, WithoutADialogTheBrowserStartsAtTheHint) {
    TempDir dir, empty_path;
    const std::string hint = dir.file("disc.cue");
    put_text(hint, "FILE \"disc.bin\" BINARY\n");
    EnvGuard env("RECOMP_DISC_HINT", hint.c_str());
    EnvGuard path("PATH", empty_path.path.c_str());
    EnvGuard display("DISPLAY", nullptr);
    EnvGuard wayland("WAYLAND_DISPLAY", nullptr);
    auto ctx = make_context();
    const char* patterns[] = {"*.cue"};
    launcher_pick_game_native(ctx.get(), "Select Disc", patterns, 1, "Disc", 0);
    // ASSERT stops the test here if the browser did not open, since the checks below rely on its
    // state.
    ASSERT_TRUE(g_launcher_browser.open);
    EXPECT_TRUE(g_launcher_native_dialog_failed);
    EXPECT_STREQ(g_launcher_browser.title, "Select Disc");
    EXPECT_EQ(std::string(g_launcher_browser.selected_path), hint);
    // The hint is already the selected path, so confirming without any other step has to deliver
    // it to the game selection, as a dialog's answer would be.
    launcher_browser_confirm();
    EXPECT_FALSE(g_launcher_browser.open);
    EXPECT_EQ(std::string(ctx->game_path), hint);
    EXPECT_TRUE(ctx->game_chosen);
}

}  // namespace
