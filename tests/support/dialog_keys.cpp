/*
 * Finds one dialog window by its title, then runs rounds against it: focus it, replay the caller's
 * keys, press the confirming key. This goes on until that same window is gone or the time is up.
 * Entering a path only builds the key lists and leaves the rest to this loop. A round may be sent
 * again in full, so the keys must give the same result when repeated.
 */
#include "tests/support/dialog_keys.h"

#include "runtime/common/os.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_windows.h"

// A dialog that took its answer closes within this on a busy machine, most
// often at once.
constexpr int kCloseSeconds = 2;
constexpr int kConfirmPresses = 3;
constexpr uint64_t kDialogMs = 60000;

bool dialog_answer(const XvfbSession& server, const std::string& title,
                   const std::vector<std::vector<std::string>>& keys, const char* confirm, pid_t other_than) {
    const std::string& display = server.display();
    const XShownWindow dialog = x_focus_window(display, title, other_than);
    auto closed = [&] { return !x_window_shown(display, dialog); };
    // The deadline is checked between rounds only, so a round under way may end after it. A dialog
    // that was not found has id 0 and skips the loop.
    for (uint64_t deadline = os_monotonic_ms() + kDialogMs; dialog.id && os_monotonic_ms() < deadline;) {
        // Focusing can also fail because the dialog has just closed, which counts as success.
        if (!x_focus(display, dialog)) {
            if (wait_until(closed, kCloseSeconds)) return true;
            continue;
        }
        for (const std::vector<std::string>& k : keys) server.run(k);
        for (int press = 0; press < kConfirmPresses; press++) {
            server.run({"xdotool", "key", confirm});
            if (wait_until(closed, kCloseSeconds)) return true;
        }
    }
    return false;
}

bool dialog_enter_path(const XvfbSession& server, const std::string& title, const std::string& path,
                       bool location_bar) {
    std::vector<std::vector<std::string>> keys;
    if (location_bar) keys.push_back({"xdotool", "key", "ctrl+l"});
    // Selecting everything first makes the typed path replace the text there, including what an
    // earlier round left.
    keys.push_back({"xdotool", "key", "ctrl+a"});
    keys.push_back({"xdotool", "type", "--delay", "15", path});
    return dialog_answer(server, title, keys, "Return");
}
