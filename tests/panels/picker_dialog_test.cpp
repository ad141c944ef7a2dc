// The dispatcher and its native dialogs, with a stand-in zenity or kdialog:
// the argument vectors each kind gets, what reaches the completion, and the
// fall back to the in-launcher browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pickers/launcher_browser.h"
#include "launcher/panels/pickers/launcher_pickers.h"
#include "runtime/common/os.h"
#include "tests/panels/picker_test_support.h"

namespace {

// Compares whole arguments, so a flag that is only part of a longer argument does not count.
bool has_arg(const std::vector<std::string>& args, const std::string& arg) {
    return std::find(args.begin(), args.end(), arg) != args.end();
}

// The brackets show in a failure message where each argument begins and ends, which matters for
// titles and filters that contain spaces.
std::string joined(const std::vector<std::string>& args) {
    std::string all;
    for (const std::string& a : args) all += "[" + a + "] ";
    return all;
}

class PickerDialog : public testing::Test {
protected:
    LauncherContext ctx = {};
    std::vector<std::optional<std::string>> answers;  // what each completion received
    void SetUp() override {
        // This flag and the browser state are globals, so a fallback in one test would otherwise
        // still show in the next.
        g_launcher_native_dialog_failed = false;
        g_launcher_browser = LauncherBrowserState();
    }
    LauncherPickerDone record() {
        return [this](const char* path) { answers.push_back(path ? std::optional<std::string>(path) : std::nullopt); };
    }
    // The default path is left empty; tests that need a starting point set it on the returned
    // request.
    LauncherPickerRequest request(int kind, const char* title, std::vector<std::string> patterns,
                                  const char* label = "") {
        LauncherPickerRequest r;
        r.picker_kind = kind;
        r.dialog_title = title;
        r.patterns = std::move(patterns);
        r.filter_label = label;
        r.on_done = record();
        return r;
    }
};

TEST_F(PickerDialog, EachKindGetsItsZenityArguments) {
    FakeDialogTool tool;
    TempDir games;
    // The tool's reply is set before each picker is opened, as the picker runs the tool and takes
    // its output.
    tool.answer("/games/Disc.CUE");
    // The empty title must come out as "Select file" in the arguments, and the upper-case .CUE
    // reply must pass the "*.cue" pattern.
    launcher_open_picker(&ctx, request(kLauncherPickOpen, "", {"*.cue", "*.bin"}, "PlayStation disc"));
    tool.answer("/cards/new.mcd");
    // A null title is replaced by "Save file", just as an empty one is replaced for an open
    // request.
    launcher_picker_save_file(&ctx, nullptr, {"*.mcd"}, "", record());
    tool.answer(games.path);
    LauncherPickerRequest folder = request(kLauncherPickFolder, "Select MSU-1 music folder", {});
    // The expected argument is this path with a slash added, which makes zenity start inside the
    // folder and not beside it.
    folder.default_path = games.path;
    launcher_open_picker(&ctx, std::move(folder));
    tool.answer("/any/file");
    launcher_picker_open_file(&ctx, "Import SRAM save", {}, nullptr, record());

    auto runs = tool.runs();
    ASSERT_EQ(runs.size(), 4u);
    // Each letter of a pattern becomes a pair of both cases, so "*.cue" turns into
    // "*.[cC][uU][eE]" and the dialog also lists upper-case names.
    const std::vector<std::string> open = {"--file-selection", "--title=Select file",
                                           "--file-filter=PlayStation disc | *.[cC][uU][eE] *.[bB][iI][nN]"};
    EXPECT_EQ(runs[0], open) << joined(runs[0]);
    const std::vector<std::string> save = {"--file-selection", "--save", "--confirm-overwrite", "--title=Save file",
                                           "--file-filter=*.mcd | *.[mM][cC][dD]"};
    EXPECT_EQ(runs[1], save) << "without a label the patterns name the filter: " << joined(runs[1]);
    const std::vector<std::string> pick_folder = {"--file-selection", "--directory",
                                                  "--title=Select MSU-1 music folder", "--filename=" + games.path + "/"};
    EXPECT_EQ(runs[2], pick_folder) << joined(runs[2]);
    const std::vector<std::string> no_filter = {"--file-selection", "--title=Import SRAM save"};
    EXPECT_EQ(runs[3], no_filter) << joined(runs[3]);

    const std::vector<std::optional<std::string>> expected = {"/games/Disc.CUE", "/cards/new.mcd", games.path,
                                                              "/any/file"};
    EXPECT_EQ(answers, expected);
    EXPECT_FALSE(g_launcher_native_dialog_failed);
    EXPECT_FALSE(g_launcher_browser.open);
}

TEST_F(PickerDialog, EachKindGetsItsKdialogArguments) {
    FakeDialogTool tool("kdialog");
    tool.answer("/games/a.sfc");
    launcher_open_picker(&ctx, request(kLauncherPickOpen, "Select game file", {"*.sfc"}, "SNES ROM (.sfc)"));
    tool.answer("/cards/b.mcd");
    launcher_open_picker(&ctx, request(kLauncherPickSave, "Create new memory card", {"*.mcd"}, "PS1 memory card"));
    tool.answer("/music");
    launcher_picker_select_folder(&ctx, nullptr, record());
    // A folder named like an option is handed over as an absolute path.
    TempDir dir;
    // The folder is created and named relative to the current directory, so the directory has to
    // be changed first.
    CwdGuard cwd(dir.path);
    ASSERT_TRUE(os_make_directory("--help"));
    LauncherPickerRequest folder = request(kLauncherPickFolder, "Select HD pack folder (contains hires.txt)", {});
    folder.default_path = "--help";
    launcher_open_picker(&ctx, std::move(folder));

    auto runs = tool.runs();
    ASSERT_EQ(runs.size(), 4u);
    // kdialog takes the patterns before the label, the reverse of zenity's order, and gets "." as
    // the starting path when the request has no default.
    const std::vector<std::string> open = {"--title", "Select game file", "--getopenfilename", ".",
                                           "*.[sS][fF][cC]|SNES ROM (.sfc)"};
    EXPECT_EQ(runs[0], open) << joined(runs[0]);
    const std::vector<std::string> save = {"--title", "Create new memory card", "--getsavefilename", ".",
                                           "*.[mM][cC][dD]|PS1 memory card"};
    EXPECT_EQ(runs[1], save) << joined(runs[1]);
    const std::vector<std::string> pick_folder = {"--title", "Select folder", "--getexistingdirectory", "."};
    EXPECT_EQ(runs[2], pick_folder) << joined(runs[2]);
    // The absolute path begins with a slash, so kdialog cannot read the folder's name as its own
    // option.
    const std::vector<std::string> option_like = {"--title", "Select HD pack folder (contains hires.txt)",
                                                  "--getexistingdirectory", dir.path + "/--help"};
    EXPECT_EQ(runs[3], option_like) << joined(runs[3]);
    EXPECT_EQ(answers.size(), 4u);
}

TEST_F(PickerDialog, CancelsRefusalsAndOverlongAnswersReachTheCompletionAsNone) {
    FakeDialogTool tool;
    launcher_open_picker(&ctx, request(kLauncherPickOpen, "Select game file", {"*.sfc"}));  // no answer: cancel
    // A .smc file does not match "*.sfc", so the dialog succeeds but the completion still gets
    // null, after a warning box has been shown.
    tool.answer("/games/game.smc");
    launcher_open_picker(&ctx, request(kLauncherPickOpen, "Select game file", {"*.sfc"}));  // refused
    // The path is PATH_MAX + 15 characters long with its slash and extension. It ends in .sfc, so
    // only its length can make it fail; a shortened path would name a different file.
    tool.answer("/" + std::string(PATH_MAX + 10, 'a') + ".sfc");
    launcher_open_picker(&ctx, request(kLauncherPickOpen, "Select game file", {"*.sfc"}));  // would be cut
    tool.answer("/games/game.smc");
    // The same .smc path that an open request refused goes through here, because the pattern check
    // applies to existing files being opened.
    launcher_open_picker(&ctx, request(kLauncherPickSave, "Save file", {"*.sfc"}));  // a save is not checked

    const std::vector<std::optional<std::string>> expected = {std::nullopt, std::nullopt, std::nullopt,
                                                              "/games/game.smc"};
    EXPECT_EQ(answers, expected);
    auto runs = tool.runs();
    // The warning is a run of the tool as well: 0 is the cancel, 1 the refused file, 2 its
    // warning, 3 the overlong path and 4 the save.
    ASSERT_EQ(runs.size(), 5u) << "four dialogs and one warning";
    EXPECT_TRUE(has_arg(runs[2], "--warning")) << joined(runs[2]);
    EXPECT_TRUE(has_arg(runs[2], "--title=Select game file")) << joined(runs[2]);
    EXPECT_FALSE(g_launcher_native_dialog_failed) << "a cancel is no failure";
    EXPECT_FALSE(g_launcher_browser.open);
}

TEST_F(PickerDialog, WrappersRefuseAMissingBuffer) {
    FakeDialogTool tool;
    tool.answer("/games/a.sfc");
    char buf[16] = "old";
    // Each call lacks a usable buffer in its own way: a null pointer with a size, a real buffer
    // with size zero, and both missing. All must return -1 before the tool is started.
    EXPECT_EQ(launcher_dialog_open_file(nullptr, nullptr, 0, nullptr, nullptr, 16), -1);
    EXPECT_EQ(launcher_dialog_save_file(nullptr, nullptr, 0, nullptr, buf, 0), -1);
    EXPECT_EQ(launcher_dialog_select_folder(nullptr, nullptr, nullptr, 0), -1);
    EXPECT_STREQ(buf, "old");
    EXPECT_TRUE(tool.runs().empty()) << "no dialog is shown for a missing buffer";
    // With a real buffer the same call returns 1 and overwrites "old". The null title, filter and
    // label are accepted.
    EXPECT_EQ(launcher_dialog_open_file(nullptr, nullptr, 0, nullptr, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "/games/a.sfc");
}

TEST_F(PickerDialog, WithoutADialogTheRequestGoesToTheBrowser) {
    TempDir dir;
    write_text(dir.file("disc.cue"), "x");
    struct Case {
        const char* name;
        const char* path;     // PATH for the run
        const char* display;  // DISPLAY for the run
    };
    FakeDialogTool tool;  // a working zenity, kept out of reach below
    UnservedDisplay unserved;
    // Each case takes away one thing only. The first keeps a display name but has no tool on PATH;
    // the second has the tool on PATH but no display.
    const Case cases[] = {
        {"no dialog tool", "/nonexistent", unserved.name().c_str()},
        {"no display", tool.dir.path.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        // The framework calls SetUp once per test, so the second case has to reset the globals
        // itself or it would pass on what the first one left behind.
        SetUp();
        answers.clear();
        EnvGuard path("PATH", c.path);
        EnvGuard display("DISPLAY", c.display);
        LauncherPickerRequest r = request(kLauncherPickOpen, "Select Disc", {"*.cue"}, "PlayStation disc");
        r.default_path = dir.file("disc.cue");
        // An arbitrary value that must arrive in the browser state unchanged, which shows that the
        // whole request is handed over and not just its paths.
        r.browser_option = 3;
        launcher_open_picker(&ctx, std::move(r));
        EXPECT_TRUE(g_launcher_native_dialog_failed) << c.name;
        EXPECT_TRUE(g_launcher_browser.open) << c.name;
        EXPECT_STREQ(g_launcher_browser.title, "Select Disc") << c.name;
        EXPECT_STREQ(g_launcher_browser.directory, dir.path.c_str()) << c.name;
        EXPECT_STREQ(g_launcher_browser.selected_path, dir.file("disc.cue").c_str()) << c.name;
        EXPECT_EQ(g_launcher_browser.option, 3) << c.name;
        EXPECT_EQ(g_launcher_browser.filter_label, "PlayStation disc") << c.name;
        EXPECT_TRUE(answers.empty()) << "the completion waits for the browser: " << c.name;
        // The preselected default file is what gets confirmed, so the original completion receives
        // it through the browser.
        launcher_browser_confirm();
        ASSERT_EQ(answers.size(), 1u) << c.name;
        EXPECT_EQ(answers[0], dir.file("disc.cue")) << c.name;
    }
    EXPECT_TRUE(tool.runs().empty()) << "zenity never ran without a display";
}

TEST_F(PickerDialog, AnUnknownKindGoesToTheBrowser) {
    FakeDialogTool tool;
    // 7 is none of the kinds used for dialogs. Even with a working tool no dialog is run, and the
    // browser keeps the number as it was given.
    launcher_open_picker(&ctx, request(7, "Odd", {}));
    EXPECT_TRUE(tool.runs().empty());
    EXPECT_TRUE(g_launcher_native_dialog_failed);
    EXPECT_TRUE(g_launcher_browser.open);
    EXPECT_EQ(g_launcher_browser.kind, 7);
}

}  // namespace
