// The real zenity under a private Xvfb, driven with xdotool: the argument
// vectors of the open, save and folder dialogs are ones it takes, and what
// the player picks there reaches the completion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/pickers/launcher_browser.h"
#include "launcher/panels/pickers/launcher_pickers.h"
#include "runtime/common/os.h"
#include "tests/panels/picker_test_support.h"
#include "tests/support/dialog_keys.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_session.h"

namespace {

// Drives real zenity dialogs on a private X server and checks what the launcher's picker hands
// back. The picker call blocks until its dialog closes, so pick runs it on a second thread while
// the test thread sends keys through the drive callback. The completion's result is collected in
// locals that are read after the thread is joined. Tests are skipped where the tools or the server
// are unavailable.
class PickerZenity : public testing::Test {
protected:
    XvfbSession server;
    TempDir dir;
    LauncherContext ctx = {};
    // Optional because the display's name is known only once the server has started. Declared
    // after server, it is destroyed first, so DISPLAY is restored before the server goes away.
    std::optional<EnvGuard> display;

    void SetUp() override {
        // The tools are looked for before the server is started and DISPLAY is changed, so a skip
        // here leaves the environment as it was.
        for (const char* tool : {"xdotool", "zenity"})
            if (!tool_on_path(tool)) GTEST_SKIP() << tool << " is not installed";
        std::string why;
        if (!server.start(1280, 720, &why)) GTEST_SKIP() << why;
        display.emplace("DISPLAY", server.display().c_str());
        // Both globals outlive a test, and a failure flag left set by an earlier one would spoil
        // the checks that it stays false.
        g_launcher_native_dialog_failed = false;
        g_launcher_browser = LauncherBrowserState();
    }
    // Runs the request on a thread of its own, as the dialog blocks, while
    // drive plays the player; returns what the completion received.
    std::optional<std::string> pick(LauncherPickerRequest request, const std::function<void()>& drive) {
        std::optional<std::string> answer;
        // Kept apart from answer because a cancel also leaves answer empty: this flag tells a
        // completion called with null from one that was not called.
        bool answered = false;
        request.on_done = [&](const char* path) {
            answered = true;
            if (path) answer = path;
        };
        // Atomic because this thread polls it while the picker thread sets it. The plain locals
        // above need no such care, since they are read after join.
        std::atomic<bool> done{false};
        std::thread picker([&] {
            launcher_open_picker(&ctx, std::move(request));
            done = true;
        });
        drive();
        // A dialog the driving left open is closed, so a failure cannot hang.
        for (int i = 0; i < 600 && !done; i++) {
            // The loop waits at most 600 times 100 ms, about a minute. Escape goes out on every
            // 20th pass, so a dialog that is closing normally has two seconds before the first
            // one.
            usleep(100000);
            if (i % 20 == 19) server.run({"xdotool", "key", "Escape"});
        }
        EXPECT_TRUE(done) << "the dialog did not close";
        picker.join();
        EXPECT_TRUE(answered);
        return answer;
    }
    static LauncherPickerRequest request(int kind, const char* title, std::vector<std::string> patterns,
                                         const char* label = "") {
        LauncherPickerRequest r;
        r.picker_kind = kind;
        r.dialog_title = title;
        r.patterns = std::move(patterns);
        r.filter_label = label;
        return r;
    }
};

TEST_F(PickerZenity, OpensSavesAndPicksFolders) {
    // The upper-case extension has to pass the pattern "*.cue", and the space in the name has to
    // survive the way back from zenity.
    write_text(dir.file("Disc One.CUE"), "FILE");
    ASSERT_TRUE(os_make_directory(dir.file("music").c_str()));
    ASSERT_TRUE(os_make_directory(dir.file("music/pack").c_str()));

    auto open = pick(request(kLauncherPickOpen, "Select Disc", {"*.cue"}, "PlayStation disc (.cue)"), [&] {
        EXPECT_TRUE(dialog_enter_path(server, "Select Disc", dir.file("Disc One.CUE"), true)) << "no open dialog";
    });
    EXPECT_EQ(open, dir.file("Disc One.CUE"));

    auto save = pick(request(kLauncherPickSave, "Create new memory card", {"*.mcd"}, "PS1 memory card (.mcd)"), [&] {
        EXPECT_TRUE(dialog_enter_path(server, "Create new memory card", dir.file("card.mcd"), false))
            << "no save dialog";
    });
    EXPECT_EQ(save, dir.file("card.mcd"));
    EXPECT_FALSE(os_file_exists(dir.file("card.mcd").c_str())) << "the dialog only names the file";

    LauncherPickerRequest folder = request(kLauncherPickFolder, "Select MSU-1 music folder", {});
    // The dialog starts in music but the folder picked is music/pack, so an answer that merely
    // echoed the default would fail.
    folder.default_path = dir.file("music");
    auto chosen = pick(std::move(folder), [&] {
        EXPECT_TRUE(dialog_enter_path(server, "Select MSU-1 music folder", dir.file("music/pack"), true))
            << "no folder dialog";
    });
    EXPECT_EQ(chosen, dir.file("music/pack"));
    EXPECT_FALSE(g_launcher_native_dialog_failed);
}

TEST_F(PickerZenity, AFileOutsideThePatternsIsRefusedWithAWarning) {
    write_text(dir.file("disc.iso"), "ISO");
    auto answer = pick(request(kLauncherPickOpen, "Select Disc", {"*.cue", "*.bin"}), [&] {
        // A failed ASSERT in this lambda returns from the lambda only; pick then still closes the
        // dialog and joins its thread. The wait comes first so that the process id below is read
        // from a window that is shown.
        ASSERT_TRUE(x_wait_window(server.display(), "Select Disc")) << "no open dialog";
        // The warning box carries the dialog's title: another zenity's window.
        const pid_t chooser = x_shown_window(server.display(), "Select Disc").pid;
        ASSERT_TRUE(dialog_enter_path(server, "Select Disc", dir.file("disc.iso"), true));
        EXPECT_TRUE(dialog_answer(server, "Select Disc", {}, "Return", chooser))
            << "no warning box that its OK closes";
    });
    // pick has already checked that the completion ran, so an empty answer here means it was
    // called with null.
    EXPECT_EQ(answer, std::nullopt);
}

TEST_F(PickerZenity, ACancelledDialogAnswersNone) {
    auto answer = pick(request(kLauncherPickOpen, "Select game file", {"*.sfc"}), [&] {
        EXPECT_TRUE(dialog_answer(server, "Select game file", {}, "Escape")) << "no open dialog";
    });
    EXPECT_EQ(answer, std::nullopt);
    // A cancel must not count as a failure of the native dialog.
    EXPECT_FALSE(g_launcher_native_dialog_failed);
}

}  // namespace
