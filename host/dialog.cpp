#include "host/dialog.h"

#include "runtime/common/os.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum DialogTool { kToolNone, kToolZenity, kToolKdialog };

bool on_path(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    for (const char* p = path;;) {
        const char* colon = std::strchr(p, ':');
        size_t n = colon ? (size_t)(colon - p) : std::strlen(p);
        std::string candidate = n ? std::string(p, n) : std::string(".");
        candidate += '/';
        candidate += name;
        if (access(candidate.c_str(), X_OK) == 0 && os_is_regular_file(candidate.c_str())) return true;
        if (!colon) return false;
        p = colon + 1;
    }
}

DialogTool find_tool() {
    if (on_path("zenity")) return kToolZenity;
    if (on_path("kdialog")) return kToolKdialog;
    return kToolNone;
}

}  // namespace

DialogResult dialog_open_file(const char* title, const DialogFilter* filters, int filter_count, char* out,
                              size_t capacity) {
    if (out && capacity) out[0] = 0;
    DialogTool tool = find_tool();
    if (tool == kToolNone) return kDialogUnavailable;
    std::vector<std::string> argv;
    if (tool == kToolZenity) {
        argv = {"zenity", "--file-selection", std::string("--title=") + title};
        for (int i = 0; i < filter_count; i++)
            argv.push_back(std::string("--file-filter=") + filters[i].label + " | " + filters[i].patterns);
    } else {
        std::string filter_text;
        for (int i = 0; i < filter_count; i++) {
            if (i) filter_text += "\n";
            filter_text += std::string(filters[i].patterns) + "|" + filters[i].label;
        }
        argv = {"kdialog", "--title", title, "--getopenfilename", ".", filter_text};
    }
    std::string chosen;
    int code = os_run_capture(argv, &chosen);
    if (code < 0) return kDialogUnavailable;
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    if (code != 0 || chosen.empty() || !out || chosen.size() >= capacity) return kDialogCancelled;
    std::snprintf(out, capacity, "%s", chosen.c_str());
    return kDialogChosen;
}

void dialog_show_warning(const char* caption, const char* text) {
    DialogTool tool = find_tool();
    std::string ignored;
    if (tool == kToolZenity &&
        os_run_capture({"zenity", "--warning", "--no-markup", std::string("--title=") + caption,
                        std::string("--text=") + text},
                       &ignored) >= 0)
        return;
    if (tool == kToolKdialog && os_run_capture({"kdialog", "--title", caption, "--sorry", text}, &ignored) >= 0)
        return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr);
}
