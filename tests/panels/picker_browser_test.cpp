// The in-launcher browser: arming it from a request, its listing, moving
// between folders, finishing, and its frame under a Dear ImGui context
// without a backend.
#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pickers/launcher_browser.h"
#include "launcher/panels/pickers/launcher_pickers.h"
#include "runtime/common/os.h"
#include "tests/panels/headless_imgui.h"
#include "tests/panels/picker_test_support.h"

namespace {

// Folders get a trailing slash, so comparing one vector checks order, names and which entries are
// folders, as in "a_folder/" beside "disc.cue".
std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const LauncherBrowserEntry& e : g_launcher_browser.entries) names.push_back(e.folder ? e.name + "/" : e.name);
    return names;
}

// Each test gets its own folder tree and a log of completions. The browser state itself is a
// global that the launcher functions read and change, so tests arm it, call those functions and
// then look at the global.
class Browser : public testing::Test {
protected:
    TempDir dir;
    LauncherContext ctx = {};
    std::vector<std::optional<std::string>> answers;
    void SetUp() override {
        // The state outlives a test, so an open request or old note from the test before would
        // otherwise carry over.
        g_launcher_browser = LauncherBrowserState();
        ASSERT_TRUE(os_make_directory(dir.file("b_folder").c_str()));
        ASSERT_TRUE(os_make_directory(dir.file("a_folder").c_str()));
        ASSERT_TRUE(os_make_directory(dir.file(".hidden_folder").c_str()));
        // The names cover an upper-case extension, a file outside the disc patterns, a hidden file
        // that does match "*.cue", and a name with no extension.
        for (const char* name : {"disc.cue", "TRACK.BIN", "cover.png", ".hidden.cue", "noext"})
            write_text(dir.file(name), "x");
        write_text(dir.file("a_folder/inner.cue"), "x");
    }
    LauncherPickerDone record() {
        // A null path means no choice was made and is logged as nullopt, which keeps it apart from
        // an empty string. The text is copied, so the log does not depend on the pointer staying
        // valid.
        return [this](const char* path) { answers.push_back(path ? std::optional<std::string>(path) : std::nullopt); };
    }
    void arm(int kind, const std::string& default_path, std::vector<std::string> patterns = {"*.cue", "*.bin"},
             const std::string& title = "Select Disc") {
        LauncherPickerRequest r;
        r.picker_kind = kind;
        r.dialog_title = title;
        r.patterns = std::move(patterns);
        r.default_path = default_path;
        r.on_done = record();
        // The request goes straight to the browser, past the dispatcher that would try a desktop
        // dialog first.
        launcher_file_browser(&ctx, std::move(r));
    }
};

TEST_F(Browser, ArmingPreselectsAnExistingFileExceptForFolders) {
    arm(kLauncherPickOpen, dir.file("disc.cue"));
    EXPECT_TRUE(g_launcher_browser.open);
    EXPECT_TRUE(g_launcher_browser.refresh);
    EXPECT_STREQ(g_launcher_browser.directory, dir.path.c_str());
    EXPECT_STREQ(g_launcher_browser.selected_path, dir.file("disc.cue").c_str());
    EXPECT_STREQ(g_launcher_browser.entry_text, "");
    EXPECT_EQ(g_launcher_browser.entry_index, 0);

    // Arming again over an open request must also clear the old selection; disc.cue from the first
    // call would otherwise still stand here.
    arm(kLauncherPickFolder, dir.file("disc.cue"));
    EXPECT_STREQ(g_launcher_browser.directory, dir.path.c_str());
    EXPECT_STREQ(g_launcher_browser.selected_path, "") << "a folder request preselects no file";

    // A default path that is itself a folder becomes the shown directory, with nothing selected.
    arm(kLauncherPickOpen, dir.file("a_folder"));
    EXPECT_STREQ(g_launcher_browser.directory, dir.file("a_folder").c_str());
    EXPECT_STREQ(g_launcher_browser.selected_path, "");

    arm(kLauncherPickOpen, "", {}, std::string(200, 't'));
    EXPECT_EQ(std::string(g_launcher_browser.title), std::string(95, 't')) << "the title is cut to 95 characters";
    arm(kLauncherPickOpen, "", {}, "");
    EXPECT_STREQ(g_launcher_browser.title, "") << "an empty request title stays empty";
}

TEST_F(Browser, WithNothingToStartFromItShowsTheCurrentFolder) {
    // The default file is missing and both environment variables are unset, so the current folder
    // is the one starting point left. It is set to b_folder to tell it from dir.path.
    CwdGuard cwd(dir.file("b_folder"));
    EnvGuard app("RECOMP_APPIMAGE_PATH", nullptr);
    EnvGuard home("HOME", nullptr);
    arm(kLauncherPickOpen, dir.file("missing.cue"));
    EXPECT_STREQ(g_launcher_browser.directory, dir.file("b_folder").c_str());
    EXPECT_STREQ(g_launcher_browser.selected_path, "");
    // HOME is taken unchecked by the start rule; a missing one still lands here.
    EnvGuard bad_home("HOME", "/no/such/home");
    arm(kLauncherPickOpen, "");
    EXPECT_STREQ(g_launcher_browser.directory, dir.file("b_folder").c_str());
}

TEST_F(Browser, ListsFoldersFirstThenTheFilesThePatternsLetThrough) {
    arm(kLauncherPickOpen, dir.file("disc.cue"));
    launcher_browser_list();
    EXPECT_FALSE(g_launcher_browser.refresh);
    // Names sort by byte value, so "TRACK.BIN" comes before "disc.cue" because 'T' is below 'd'.
    // Matching ignores case, which lets TRACK.BIN through "*.bin", while .hidden.cue is left out
    // although it matches "*.cue".
    const std::vector<std::string> open = {"a_folder/", "b_folder/", "TRACK.BIN", "disc.cue"};
    EXPECT_EQ(listing(), open);
    // The index counts from one, with zero for no highlight: disc.cue is entries[3], so the value
    // is 4.
    EXPECT_EQ(g_launcher_browser.entry_index, 4) << "the preselected file is highlighted";

    arm(kLauncherPickFolder, dir.path);
    launcher_browser_list();
    const std::vector<std::string> folders = {"a_folder/", "b_folder/"};
    EXPECT_EQ(listing(), folders);

    // An empty pattern list lets through every visible file, here cover.png and noext too, but
    // hidden names still stay out.
    arm(kLauncherPickSave, dir.path, {});
    launcher_browser_list();
    const std::vector<std::string> all = {"a_folder/", "b_folder/", "TRACK.BIN", "cover.png", "disc.cue", "noext"};
    EXPECT_EQ(listing(), all);

    arm(kLauncherPickOpen, dir.file("gone"), {});
    // The directory is overwritten by hand because arming falls back to another folder when the
    // default path does not exist, so it would not lead to an unreadable one.
    std::snprintf(g_launcher_browser.directory, sizeof g_launcher_browser.directory, "%s", dir.file("gone").c_str());
    launcher_browser_list();
    EXPECT_TRUE(listing().empty());
    EXPECT_STREQ(g_launcher_browser.note, "This folder cannot be read.");
}

TEST_F(Browser, MovesBetweenFoldersAndFinishesWithTheChosenFile) {
    arm(kLauncherPickOpen, dir.path);
    launcher_browser_list();
    // Confirming without a selection keeps the request alive: a note is set, the browser stays
    // open and the completion is not called.
    launcher_browser_confirm();
    EXPECT_TRUE(g_launcher_browser.open) << "nothing chosen yet";
    EXPECT_STREQ(g_launcher_browser.note, "Choose a file first.");
    EXPECT_TRUE(answers.empty());

    // The argument is a zero-based position in entries, unlike entry_index. Entering a folder only
    // changes the directory and asks for a refresh, so the listing has to be read again before the
    // next position means anything.
    launcher_browser_activate(0);  // a_folder
    EXPECT_STREQ(g_launcher_browser.directory, dir.file("a_folder").c_str());
    EXPECT_TRUE(g_launcher_browser.refresh);
    launcher_browser_list();
    launcher_browser_activate(0);  // inner.cue
    EXPECT_STREQ(g_launcher_browser.selected_path, dir.file("a_folder/inner.cue").c_str());
    EXPECT_EQ(g_launcher_browser.entry_index, 1);
    // a_folder holds a single entry, so position 5 is past the end and the earlier choice must
    // survive.
    launcher_browser_activate(5);  // out of range: nothing changes
    EXPECT_EQ(g_launcher_browser.entry_index, 1);
    launcher_browser_confirm();
    EXPECT_FALSE(g_launcher_browser.open);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], dir.file("a_folder/inner.cue"));
    // The completion runs once per request; confirming or cancelling after that must not call it a
    // second time.
    launcher_browser_confirm();
    launcher_browser_cancel();
    EXPECT_EQ(answers.size(), 1u) << "a closed browser answers no more";

    arm(kLauncherPickOpen, dir.file("a_folder"));
    launcher_browser_parent();
    EXPECT_STREQ(g_launcher_browser.directory, dir.path.c_str());
    // The root is written in directly, which avoids climbing a number of levels that depends on
    // where the temporary folder lies.
    std::snprintf(g_launcher_browser.directory, sizeof g_launcher_browser.directory, "/");
    launcher_browser_parent();
    EXPECT_STREQ(g_launcher_browser.directory, "/") << "the root has no parent";
    launcher_browser_cancel();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], std::nullopt);
}

TEST_F(Browser, APreselectedFileOutsideThePatternsIsNotTaken) {
    // Arming selects an existing file without looking at the patterns; the check comes at confirm.
    // A refusal leaves the browser open for another choice and sends nothing to the completion.
    arm(kLauncherPickOpen, dir.file("cover.png"));
    launcher_browser_confirm();
    EXPECT_TRUE(g_launcher_browser.open);
    EXPECT_STREQ(g_launcher_browser.note, "That file type is not allowed for this picker.");
    EXPECT_TRUE(answers.empty());
}

TEST_F(Browser, SaveTakesATypedNameAndFolderTakesTheShownFolder) {
    arm(kLauncherPickSave, dir.path, {"*.mcd"});
    launcher_browser_confirm();
    EXPECT_STREQ(g_launcher_browser.note, "Type a file name.");
    // The first two names end in .mcd, so their extension cannot be the reason they are refused. A
    // typed name has to be a plain file name, which keeps the result inside the shown folder.
    for (const char* bad : {"../escape.mcd", "sub/card.mcd", ".", ".."}) {
        std::snprintf(g_launcher_browser.entry_text, sizeof g_launcher_browser.entry_text, "%s", bad);
        launcher_browser_confirm();
        EXPECT_TRUE(g_launcher_browser.open) << bad;
    }
    EXPECT_TRUE(answers.empty());
    // A space is fine in a name, and the answer is the shown directory joined with the typed text.
    std::snprintf(g_launcher_browser.entry_text, sizeof g_launcher_browser.entry_text, "card 1.mcd");
    launcher_browser_confirm();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], dir.file("card 1.mcd"));
    EXPECT_FALSE(os_file_exists(dir.file("card 1.mcd").c_str())) << "the browser only names the file";

    arm(kLauncherPickFolder, dir.path);
    launcher_browser_list();
    // In a folder request, activating an entry enters it, and confirm then answers with the
    // directory now shown. No new listing is needed in between.
    launcher_browser_activate(1);  // b_folder
    launcher_browser_confirm();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], dir.file("b_folder"));
}

// Frames under a Dear ImGui context with no backend, the browser drawn
// inside the host window as a driver would.
class BrowserFrame : public Browser {
protected:
    // One context serves all frames of a test, since an open popup is remembered from one frame to
    // the next.
    HeadlessImGui imgui;
    // One frame; before runs inside it ahead of the browser. Says whether
    // the browser's popup stood at the end of the frame.
    bool frame(const std::function<void()>& before = nullptr) {
        imgui.begin_frame();
        if (before) before();
        launcher_file_browser_frame();
        // This has to be asked before the frame ends. Dear ImGui builds the id from the "###" part
        // onward, so a changing title does not affect the lookup.
        bool shown = ImGui::IsPopupOpen("###launcher_file_browser");
        imgui.end_frame();
        return shown;
    }
};

TEST_F(BrowserFrame, DrawsTheListingAndClosesWhenFinished) {
    EXPECT_FALSE(frame()) << "nothing is shown before a request";
    arm(kLauncherPickOpen, dir.file("disc.cue"));
    EXPECT_TRUE(frame());
    EXPECT_FALSE(g_launcher_browser.refresh) << "the frame read the listing";
    // The four are two folders, TRACK.BIN and disc.cue; the test never calls launcher_browser_list
    // itself.
    EXPECT_EQ(listing().size(), 4u);
    EXPECT_TRUE(frame());  // a new window is drawn from its second frame on
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
    // Entering a_folder between frames sets refresh, and the next frame reads the new folder
    // before drawing.
    launcher_browser_activate(0);
    EXPECT_TRUE(frame());
    const std::vector<std::string> inner = {"inner.cue"};
    EXPECT_EQ(listing(), inner) << "a changed folder is listed again";
    launcher_browser_cancel();  // finished between frames
    EXPECT_FALSE(frame()) << "the popup goes with the request";
    EXPECT_FALSE(frame());
    // The answer came from the cancel; the two frames drawn afterwards add no further one.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::nullopt);
}

TEST_F(BrowserFrame, AChainedPickerStaysOpen) {
    // The first completion asks for a second path at once, as a mod with two
    // resources does.
    std::vector<std::optional<std::string>> second;
    LauncherPickerRequest first;
    first.picker_kind = kLauncherPickOpen;
    first.dialog_title = "First resource";
    first.patterns = {"*.cue"};
    first.default_path = dir.file("disc.cue");
    // The answer is stored before the browser is armed again, which overwrites the state. The
    // captures by reference hold because both completions run before the test body ends.
    first.on_done = [&](const char* path) {
        answers.push_back(path ? std::optional<std::string>(path) : std::nullopt);
        LauncherPickerRequest next;
        next.picker_kind = kLauncherPickFolder;
        next.dialog_title = "Second resource";
        next.default_path = dir.path;
        next.on_done = [&](const char* p) { second.push_back(p ? std::optional<std::string>(p) : std::nullopt); };
        launcher_file_browser(&ctx, std::move(next));
    };
    launcher_file_browser(&ctx, std::move(first));
    EXPECT_TRUE(frame());
    // Confirm runs inside the frame, ahead of the browser's drawing, so the first request ends and
    // the second is armed within one frame. The popup must still be open when that frame ends.
    EXPECT_TRUE(frame([] { launcher_browser_confirm(); })) << "the second picker took over the popup";
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], dir.file("disc.cue")) << "the path outlived the re-armed browser";
    EXPECT_TRUE(g_launcher_browser.open);
    EXPECT_STREQ(g_launcher_browser.title, "Second resource");
    EXPECT_EQ(g_launcher_browser.kind, kLauncherPickFolder);
    EXPECT_TRUE(frame());
    // This time the completion arms nothing new, so the popup closes within the same frame.
    EXPECT_FALSE(frame([] { launcher_browser_confirm(); }));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], dir.path);
}

}  // namespace
